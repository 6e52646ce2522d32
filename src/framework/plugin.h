#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/app.h"
#include "framework/result.h"

namespace fw {

// A framework plugin. Its commands are reached as `plugin:<name>|<command>` and run on the worker pool.
class Plugin {
 public:
  virtual ~Plugin() = default;

  virtual std::string_view name() const = 0;

  // Called once on the GUI thread after the configured windows exist and before the setup hook.
  virtual Status setup(const AppHandle&) { return {}; }

  // Handles one command of this plugin. Returns false, without answering, when it has no such command.
  virtual bool handle(std::string_view command, Invoke& invoke) = 0;

  // Scripts added to every page before its own scripts run.
  virtual std::vector<std::string> page_scripts() const { return {}; }
};

}  // namespace fw
