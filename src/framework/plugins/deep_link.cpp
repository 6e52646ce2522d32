/*
 * Keeps the links the program was started with and hands them to pages, and registers the
 * configured link schemes on request. setup must run first: it filters the command line by the
 * manifest's schemes into start_links_, which the "get_current" command and the new-link event
 * then both read. Registration does not depend on those links and reads the schemes from the
 * manifest again.
 */
#include "framework/plugins/deep_link.h"

#include <optional>
#include <string>
#include <vector>

#include "framework/plugins/standard_plugins.h"
#include "platform/os/link_scheme.h"
#include "platform/os/own_process.h"

namespace fw::plugins {
namespace {

// Without deep-link settings, or without a "schemes" array under "desktop", the list is empty, so
// no argument counts as a link and nothing is registered.
std::vector<std::string> configured_schemes(const AppManifest& manifest) {
  std::vector<std::string> schemes;
  const auto& settings = manifest.plugins;
  if (!settings.contains("deep-link")) return schemes;
  const auto& desktop = settings["deep-link"].value("desktop", Json::object());
  if (!desktop.is_object() || !desktop.contains("schemes") || !desktop["schemes"].is_array()) return schemes;
  for (const auto& scheme : desktop["schemes"]) {
    if (scheme.is_string()) schemes.push_back(scheme.get<std::string>());
  }
  return schemes;
}

class DeepLinkPlugin final : public Plugin {
 public:
  explicit DeepLinkPlugin(std::optional<std::vector<std::string>> command_line)
      : command_line_(std::move(command_line)) {}

  std::string_view name() const override { return "deep-link"; }

  Status setup(const AppHandle& app) override {
    // The links this process was started with: the desktop hands a link over as an argument.
    const auto schemes = configured_schemes(app.manifest());
    const auto args = command_line_ ? *command_line_ : quellary::platform::command_line();
    // Starts at 1 because the first argument is the program itself.
    for (std::size_t i = 1; i < args.size(); ++i) {
      for (const auto& scheme : schemes) {
        if (args[i].starts_with(scheme + "://")) {
          start_links_.push_back(args[i]);
          break;
        }
      }
    }
    return {};
  }

  // A page that listens for links hears the ones the program was started with.
  void on_page_listens(const AppHandle& app, const std::string&, const std::string& event) override {
    if (event == kNewUrlEvent && !start_links_.empty()) app.emit(kNewUrlEvent, Json(start_links_));
  }

  bool handle(std::string_view command, Invoke& invoke) override {
    if (command != "get_current") return false;
    // Without start links the page receives null, not an empty array.
    invoke.responder.resolve(start_links_.empty() ? Json() : Json(start_links_));
    return true;
  }

  Status register_all(const AppHandle& app) const {
    if (!app.desktop_session()) return make_error("Link schemes are registered only in a desktop session");
    const auto executable = quellary::platform::executable_path();
    if (!executable) return make_error("The program's own path is unknown");
    const auto& identity = app.manifest().identity;
    for (const auto& scheme : configured_schemes(app.manifest())) {
      auto registered = quellary::platform::register_link_scheme(
          {scheme, identity.identifier, identity.product_name, *executable});
      // Schemes registered before the failing one are not undone here.
      if (!registered) return registered;
    }
    return {};
  }

 private:
  std::optional<std::vector<std::string>> command_line_;  // absent: the process's own
  std::vector<std::string> start_links_;
};

}  // namespace

std::unique_ptr<Plugin> deep_link() { return std::make_unique<DeepLinkPlugin>(std::nullopt); }

std::unique_ptr<Plugin> deep_link_started_with(std::vector<std::string> command_line) {
  return std::make_unique<DeepLinkPlugin>(std::move(command_line));
}

Status register_link_schemes(const AppHandle& app) {
  // The cast gives null both for a null pointer and for a plugin of another class under this name,
  // so either case ends in the error below.
  const auto* plugin = dynamic_cast<const DeepLinkPlugin*>(app.plugin("deep-link"));
  if (!plugin) return make_error("The deep-link plugin is not registered");
  return plugin->register_all(app);
}

}  // namespace fw::plugins
