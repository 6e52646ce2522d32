#include <string>

#include "framework/call_args.h"
#include "framework/plugins/core/core_plugins.h"
#include "framework/plugins/core/window_geometry.h"

namespace fw::plugins {
namespace {

// Every window holds exactly one web view, which fills its page area and carries the window's label.
class WebviewCommands final : public Plugin {
 public:
  std::string_view name() const override { return "webview"; }

  bool handle(std::string_view command, Invoke& invoke) override {
    if (command == "get_all_webviews") {
      Json views = Json::array();
      for (const auto& label : invoke.app.window_labels()) {
        views.push_back(Json{{"label", label}, {"windowLabel", label}});
      }
      invoke.responder.resolve(std::move(views));
      return true;
    }
    if (command == "internal_toggle_devtools") {
      invoke.responder.reject(errors::plugin_command_unavailable(name(), command));
      return true;
    }
    if (command != "webview_size" && command != "webview_position") return false;

    auto window = target_window_handle(invoke, "webview not found");
    if (!window) {
      invoke.responder.reject(window.error());
      return true;
    }
    auto state = window->state();
    if (!state) {
      invoke.responder.reject(state.error());
      return true;
    }
    // The view is the page area: its size, and its place on the screen.
    invoke.responder.resolve(command == "webview_size"
                                 ? core::size_json(state->inner_width, state->inner_height)
                                 : core::position_json(state->inner_x, state->inner_y));
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> webview_commands() { return std::make_unique<WebviewCommands>(); }

}  // namespace fw::plugins
