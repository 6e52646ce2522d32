#include <filesystem>
#include <string>
#include <vector>

#include "framework/plugins/opener/link_click_script.h"
#include "framework/plugins/standard_plugins.h"
#include "framework/scope/app_scopes.h"
#include "platform/os/desktop_opener.h"
#include "platform/os/file_manager.h"

namespace fw::plugins {
namespace {

const Json* argument(const CommandCall& call, std::string_view key) {
  if (!call.args.is_object()) return nullptr;
  auto it = call.args.find(key);
  return it == call.args.end() ? nullptr : &*it;
}

class OpenerPlugin final : public Plugin {
 public:
  explicit OpenerPlugin(OpenerOptions options) : options_(options) {}

  std::string_view name() const override { return "opener"; }

  std::vector<std::string> page_scripts() const override {
    if (!options_.open_clicked_links) return {};
    return {std::string(links::link_click_script())};
  }

  bool handle(std::string_view command, Invoke& invoke) override {
    Status done;
    if (command == "open_url") {
      done = open_url(invoke);
    } else if (command == "reveal_item_in_dir") {
      done = reveal_items(invoke);
    } else {
      return false;
    }
    if (done) {
      invoke.responder.resolve(Json());
    } else {
      invoke.responder.reject(done.error());
    }
    return true;
  }

 private:
  static Status open_url(const Invoke& invoke) {
    const auto& call = invoke.call;
    const Json* url = argument(call, "url");
    if (!url) return make_error(errors::missing_argument(call.name, "url"));
    if (!url->is_string()) {
      return make_error(errors::wrong_argument_type(call.name, "url", "a string", json_type_name(*url)));
    }
    // The page may not pick the program that runs: that would let it start any program on the machine.
    if (const Json* with = argument(call, "with"); with && !with->is_null()) {
      return make_error(
          "Opening a URL with a program named by the page is not allowed; it opens with the "
          "system's default program");
    }
    const auto text = url->get<std::string>();
    if (!scope::global_url_scope(invoke.app, "opener").allows(text)) {
      return make_error("Not allowed to open the URL " + text + ": it is outside the opener's URL scope");
    }
    return quellary::platform::open_with_desktop(text);
  }

  static Status reveal_items(const Invoke& invoke) {
    const auto& call = invoke.call;
    constexpr std::string_view expected = "a sequence of strings";
    const Json* paths = argument(call, "paths");
    if (!paths) return make_error(errors::missing_argument(call.name, "paths"));
    if (!paths->is_array()) {
      return make_error(errors::wrong_argument_type(call.name, "paths", expected, json_type_name(*paths)));
    }
    if (paths->empty()) return make_error(errors::invalid_argument(call.name, "paths", "no path to reveal"));
    std::vector<std::filesystem::path> items;
    for (const auto& entry : *paths) {
      if (!entry.is_string()) {
        return make_error(errors::wrong_argument_type(call.name, "paths", expected, json_type_name(entry)));
      }
      const auto text = entry.get<std::string>();
      const std::filesystem::path path(text);
      if (text.find('\0') != std::string::npos || !path.is_absolute()) {
        return make_error(errors::invalid_argument(call.name, "paths", "not an absolute path: " + text));
      }
      std::error_code error;
      if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
        return make_error("Cannot reveal " + text + ": no such file or folder");
      }
      items.push_back(path);
    }
    // Every path is checked before the first is shown, so a bad list shows nothing.
    for (const auto& item : items) {
      if (auto shown = quellary::platform::reveal_in_file_manager(item); !shown) return shown;
    }
    return {};
  }

  OpenerOptions options_;
};

}  // namespace

std::unique_ptr<Plugin> opener(OpenerOptions options) { return std::make_unique<OpenerPlugin>(options); }

}  // namespace fw::plugins
