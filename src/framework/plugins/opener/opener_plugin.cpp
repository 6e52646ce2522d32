/*
 * Hands URLs and files from the page to the desktop. handle() runs one of two static helpers and
 * turns the Status it returns into a single answer to the page. When clicked links are to be
 * opened, page_scripts() adds a script whose calls come back as open_url, so a clicked link passes
 * the same scope check as a direct call.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "framework/call_args.h"
#include "framework/plugins/opener/link_click_script.h"
#include "framework/plugins/standard_plugins.h"
#include "framework/scope/app_scopes.h"
#include "platform/os/desktop_opener.h"
#include "platform/os/file_manager.h"

namespace fw::plugins {
namespace {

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
      // Nothing has been answered at this point; false tells the caller that the command is not
      // one of this plugin's.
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
    const CallArgs args(invoke.call);
    auto url = args.string("url");
    if (!url) return make_error(url.error());
    // The page may not pick the program that runs: that would let it start any program on the machine.
    if (const Json* with = args.find("with"); with && !with->is_null()) {
      return make_error(
          "Opening a URL with a program named by the page is not allowed; it opens with the "
          "system's default program");
    }
    // The scope is looked up on each call and tested against the exact text that is then opened.
    if (!scope::global_url_scope(invoke.app, "opener").allows(*url)) {
      return make_error("Not allowed to open the URL " + *url + ": it is outside the opener's URL scope");
    }
    return quellary::platform::open_with_desktop(*url);
  }

  static Status reveal_items(const Invoke& invoke) {
    const CallArgs args(invoke.call);
    auto paths = args.strings("paths");
    if (!paths) return make_error(paths.error());
    // An empty list is refused, since it would otherwise count as success with nothing shown.
    if (paths->empty()) return make_error(args.invalid("paths", "no path to reveal"));
    std::vector<std::filesystem::path> items;
    for (const auto& text : *paths) {
      const std::filesystem::path path(text);
      // System calls stop at a NUL, so "/tmp/a", NUL, "b" would be looked up as "/tmp/a", a
      // different path from the one the page sent. A relative path would depend on the process's
      // working directory.
      if (text.find('\0') != std::string::npos || !path.is_absolute()) {
        return make_error(args.invalid("paths", "not an absolute path: " + text));
      }
      std::error_code error;
      // symlink_status() looks at the link itself, so a link whose target is gone can still be
      // revealed. The error_code form keeps a failed lookup from throwing.
      if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
        return make_error("Cannot reveal " + text + ": no such file or folder");
      }
      items.push_back(path);
    }
    // Every path is checked before the first is shown, so a bad list shows nothing.
    for (const auto& item : items) {
      // The first failure ends the loop and becomes the answer; items shown before it stay shown.
      if (auto shown = quellary::platform::reveal_in_file_manager(item); !shown) return shown;
    }
    return {};
  }

  OpenerOptions options_;
};

}  // namespace

std::unique_ptr<Plugin> opener(OpenerOptions options) { return std::make_unique<OpenerPlugin>(options); }

}  // namespace fw::plugins
