#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "framework/plugin.h"

namespace fw::plugins {

// A command group of which this program carries no command: every call is answered, plainly, as not
// supported, never with a pretended success.
class UnsupportedPlugin : public Plugin {
 public:
  explicit UnsupportedPlugin(std::string name) : name_(std::move(name)) {}

  std::string_view name() const override { return name_; }

  bool handle(std::string_view command, Invoke& invoke) override {
    invoke.responder.reject(errors::plugin_command_unavailable(name_, command));
    return true;
  }

 private:
  std::string name_;
};

}  // namespace fw::plugins
