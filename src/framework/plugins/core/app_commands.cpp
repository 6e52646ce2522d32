#include <algorithm>
#include <array>
#include <string>

#include "framework/plugins/core/core_plugins.h"

namespace fw::plugins {
namespace {

// Application commands that exist but that this framework does not carry: the dock, themes and data stores
// of other systems, and listeners for application events it never sends.
constexpr std::array<std::string_view, 9> kUnsupported{
    "app_hide",
    "app_show",
    "default_window_icon",
    "fetch_data_store_identifiers",
    "register_listener",
    "remove_data_store",
    "remove_listener",
    "set_app_theme",
    "set_dock_visibility",
};

class AppCommands final : public Plugin {
 public:
  std::string_view name() const override { return "app"; }

  bool handle(std::string_view command, Invoke& invoke) override {
    const auto& manifest = invoke.app.manifest();
    if (command == "version") {
      invoke.responder.resolve(manifest.package.version.to_string());
    } else if (command == "name") {
      invoke.responder.resolve(manifest.identity.product_name);
    } else if (command == "identifier") {
      invoke.responder.resolve(manifest.identity.identifier);
    } else if (command == kFrameworkVersionCommand) {
      invoke.responder.resolve(std::string(kFrameworkVersion));
    } else if (command == "bundle_type") {
      // The program runs from wherever it was unpacked, not from a package format the framework installs.
      invoke.responder.resolve(Json());
    } else if (command == "supports_multiple_windows") {
      invoke.responder.resolve(true);
    } else if (std::ranges::find(kUnsupported, command) != kUnsupported.end()) {
      invoke.responder.reject(errors::plugin_command_unavailable(name(), command));
    } else {
      return false;
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> app_commands() { return std::make_unique<AppCommands>(); }

}  // namespace fw::plugins
