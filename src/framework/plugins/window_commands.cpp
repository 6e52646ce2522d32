#include "framework/plugins/window_commands.h"

#include <string>

namespace fw::plugins {
namespace {

class WindowCommands final : public Plugin {
 public:
  std::string_view name() const override { return "window"; }

  bool handle(std::string_view command, Invoke& invoke) override {
    const auto& args = invoke.call.args;
    const std::string label = args.contains("label") && args["label"].is_string()
                                  ? args["label"].get<std::string>()
                                  : invoke.call.window_label;
    auto window = invoke.app.get_window(label);
    if (!window) {
      if (!known(command)) return false;
      invoke.responder.reject("window not found");
      return true;
    }
    if (auto request = request_of(command)) {
      window->request(*request);
      invoke.responder.resolve(Json());
      return true;
    }
    if (command == "toggle_maximize" || command == "internal_toggle_maximize") {
      auto state = window->state();
      if (!state) {
        invoke.responder.reject(state.error());
        return true;
      }
      window->request(state->maximized ? WindowRequest::unmaximize : WindowRequest::maximize);
      invoke.responder.resolve(Json());
      return true;
    }
    if (!is_query(command)) return false;
    auto state = window->state();
    if (!state) {
      invoke.responder.reject(state.error());
      return true;
    }
    if (command == "is_maximized") invoke.responder.resolve(state->maximized);
    if (command == "is_minimized") invoke.responder.resolve(state->minimized);
    if (command == "is_visible") invoke.responder.resolve(state->visible);
    if (command == "is_focused") invoke.responder.resolve(state->focused);
    if (command == "inner_size") {
      invoke.responder.resolve(Json{{"width", state->inner_width}, {"height", state->inner_height}});
    }
    return true;
  }

 private:
  static std::optional<WindowRequest> request_of(std::string_view command) {
    if (command == "minimize") return WindowRequest::minimize;
    if (command == "maximize") return WindowRequest::maximize;
    if (command == "unmaximize") return WindowRequest::unmaximize;
    if (command == "close") return WindowRequest::close;
    if (command == "show") return WindowRequest::show;
    if (command == "hide") return WindowRequest::hide;
    if (command == "set_focus") return WindowRequest::set_focus;
    if (command == "center") return WindowRequest::center;
    return std::nullopt;
  }
  static bool is_query(std::string_view command) {
    return command == "is_maximized" || command == "is_minimized" || command == "is_visible" ||
           command == "is_focused" || command == "inner_size";
  }
  static bool known(std::string_view command) {
    return request_of(command) || is_query(command) || command == "toggle_maximize" ||
           command == "internal_toggle_maximize";
  }
};

}  // namespace

std::unique_ptr<Plugin> window_commands() { return std::make_unique<WindowCommands>(); }

}  // namespace fw::plugins
