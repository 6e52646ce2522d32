#pragma once

#include "framework/headless/test_driver.h"
#include "manifest/app_manifest.h"
#include "platform/audio/fake/fake_audio.h"
#include "shell/startup.h"

namespace quellary::testing {

// An audio layer without devices, so that a test never records from the machine's real microphone.
inline recording::CaptureEnvironment silent_capture_environment() {
  auto clock = std::make_shared<platform::audio::SteadyClock>();
  return recording::CaptureEnvironment{std::make_shared<platform::audio::fake::FakeAudio>(clock), clock};
}

// The program's own application (plugins, state, setup hook, dispatcher) running on the headless backend.
class HeadlessProgram {
 public:
  explicit HeadlessProgram(recording::CaptureEnvironment capture = silent_capture_environment()) {
    auto started = driver.start(shell::make_app_builder(driver.backend_factory(), std::move(capture)),
                                manifest::build_app_manifest(fw::AssetTable{}));
    if (!started) throw std::runtime_error(started.error());
  }

  fw::CommandReply invoke(std::string name, fw::Json args = fw::Json::object()) {
    return driver.invoke(std::move(name), std::move(args));
  }

  fw::headless::TestDriver driver;
};

}  // namespace quellary::testing
