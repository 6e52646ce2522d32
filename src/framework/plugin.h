#pragma once

#include <optional>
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

  // Called once, before the GUI is set up and before any window exists. An exit code ends the application
  // there: run() returns it without opening a window; an error ends it as a failed start.
  virtual Result<std::optional<int>> before_windows(const AppHandle&) { return std::optional<int>(); }

  // Called once on the GUI thread after the configured windows exist and before the setup hook.
  virtual Status setup(const AppHandle&) { return {}; }

  // Handles one command of this plugin. Returns false, without answering, when it has no such command.
  virtual bool handle(std::string_view command, Invoke& invoke) = 0;

  // A page of window `window_label` began to listen to `event` (a granted "plugin:event|listen" call). On the
  // GUI thread.
  virtual void on_page_listens(const AppHandle&, const std::string& window_label, const std::string& event) {
    (void)window_label;
    (void)event;
  }

  // Called once when the application ends (its loop is over, or its start failed): let go of what outlives
  // the windows.
  virtual void on_exit() {}

  // Scripts added to every page before its own scripts run.
  virtual std::vector<std::string> page_scripts() const { return {}; }
};

}  // namespace fw
