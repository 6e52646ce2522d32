#include "framework/plugins/standard_plugins.h"

#include <utility>

namespace fw::plugins {
namespace {

// A plugin whose commands this build does not carry yet: every call is answered, plainly, as unavailable,
// never with a pretended success.
class UnavailablePlugin : public Plugin {
 public:
  explicit UnavailablePlugin(std::string name) : name_(std::move(name)) {}

  std::string_view name() const override { return name_; }

  bool handle(std::string_view command, Invoke& invoke) override {
    invoke.responder.reject(errors::plugin_command_unavailable(name_, command));
    return true;
  }

 private:
  std::string name_;
};

class OpenerPlugin final : public UnavailablePlugin {
 public:
  explicit OpenerPlugin(OpenerOptions options) : UnavailablePlugin("opener"), options_(options) {}

 private:
  OpenerOptions options_;
};

}  // namespace

std::unique_ptr<Plugin> fs() { return std::make_unique<UnavailablePlugin>("fs"); }
std::unique_ptr<Plugin> opener(OpenerOptions options) { return std::make_unique<OpenerPlugin>(options); }
// single_instance() and deep_link() live in single_instance.cpp and deep_link.cpp.
std::unique_ptr<Plugin> dialog() { return std::make_unique<UnavailablePlugin>("dialog"); }
std::unique_ptr<Plugin> updater() { return std::make_unique<UnavailablePlugin>("updater"); }
std::unique_ptr<Plugin> process() { return std::make_unique<UnavailablePlugin>("process"); }

}  // namespace fw::plugins
