#pragma once

#include "framework/headless/test_driver.h"
#include "manifest/app_manifest.h"
#include "shell/startup.h"

namespace quellary::testing {

// The program's own application (plugins, state, setup hook, dispatcher) running on the headless backend.
class HeadlessProgram {
 public:
  HeadlessProgram() {
    auto started = driver.start(shell::make_app_builder(driver.backend_factory()),
                                manifest::build_app_manifest(fw::AssetTable{}));
    if (!started) throw std::runtime_error(started.error());
  }

  fw::CommandReply invoke(std::string name, fw::Json args = fw::Json::object()) {
    return driver.invoke(std::move(name), std::move(args));
  }

  fw::headless::TestDriver driver;
};

}  // namespace quellary::testing
