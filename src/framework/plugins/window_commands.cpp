/*
 * Answers window commands by sorting each name into one of a few groups: unavailable, a plain
 * request, a state query, a toggle, or one of two special cases. The name is recognised before a
 * window is looked up, and the window's state is read only for queries and toggles. The command
 * tables are constant and the plugin holds no state of its own, so each call depends on the window
 * as it is at that moment.
 */
#include "framework/plugins/window_commands.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "framework/call_args.h"
#include "framework/plugins/core/window_geometry.h"

namespace fw::plugins {
namespace {

using core::position_json;
using core::size_json;

// A question about a window, answered from its state. Sizes and positions are logical pixels (only the
// "window://resized" event is physical); "scale_factor" converts between the two.
struct Query {
  std::string_view command;
  // A plain function pointer, so an entry's lambda must not capture anything; all it can use is
  // the state passed in.
  Json (*answer)(const WindowState&);
};

// A new question about the state needs only an entry here. handle() tests request_of() first, so a
// name listed in both places would never reach its query.
const Query kQueries[] = {
    {"is_maximized", [](const WindowState& s) { return Json(s.maximized); }},
    {"is_minimized", [](const WindowState& s) { return Json(s.minimized); }},
    {"is_visible", [](const WindowState& s) { return Json(s.visible); }},
    {"is_focused", [](const WindowState& s) { return Json(s.focused); }},
    {"is_decorated", [](const WindowState& s) { return Json(s.decorated); }},
    {"is_resizable", [](const WindowState& s) { return Json(s.resizable); }},
    {"is_fullscreen", [](const WindowState& s) { return Json(s.fullscreen); }},
    {"is_maximizable", [](const WindowState& s) { return Json(s.maximizable); }},
    {"is_minimizable", [](const WindowState& s) { return Json(s.minimizable); }},
    {"is_closable", [](const WindowState& s) { return Json(s.closable); }},
    {"is_enabled", [](const WindowState& s) { return Json(s.enabled); }},
    {"is_always_on_top", [](const WindowState& s) { return Json(s.always_on_top); }},
    {"inner_size", [](const WindowState& s) { return size_json(s.inner_width, s.inner_height); }},
    {"outer_size", [](const WindowState& s) { return size_json(s.outer_width, s.outer_height); }},
    {"inner_position", [](const WindowState& s) { return position_json(s.inner_x, s.inner_y); }},
    {"outer_position", [](const WindowState& s) { return position_json(s.outer_x, s.outer_y); }},
    {"scale_factor", [](const WindowState& s) { return Json(s.scale_factor); }},
    {"title", [](const WindowState& s) { return Json(s.title); }},
    // Null when the toolkit cannot tell, rather than a guess.
    {"theme",
     [](const WindowState& s) {
       if (!s.theme) return Json();
       return Json(*s.theme == WindowTheme::dark ? "dark" : "light");
     }},
};

// Monitors, the pointer and the identities that only other systems' windows have.
constexpr std::string_view kUnsupported[] = {"activity_name",   "available_monitors", "current_monitor",
                                             "cursor_position", "monitor_from_point", "primary_monitor",
                                             "scene_identifier"};

// The commands that need no argument beyond the window and no look at its state. Nothing means
// that the name belongs to another group or is unknown.
std::optional<WindowRequest> request_of(std::string_view command) {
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

// The result points into the constant table, so it stays valid for the program's lifetime; null
// when no entry has that exact name.
const Query* query_of(std::string_view command) {
  auto it = std::ranges::find(kQueries, command, &Query::command);
  return it == std::end(kQueries) ? nullptr : &*it;
}

// Both names share one path in handle(), where only the internal one depends on what the user may
// do with the window.
bool is_toggle(std::string_view command) {
  return command == "toggle_maximize" || command == "internal_toggle_maximize";
}

// {width, height} in logical pixels, or null for no minimum.
Result<std::optional<WindowSize>> min_size_of(const CallArgs& args) {
  auto value = args.value("value");
  if (!value) return make_error(value.error());
  // A successful result holding an empty optional, which clears the minimum; the caller must not
  // confuse it with the error case.
  if (value->is_null()) return std::optional<WindowSize>();
  if (!value->is_object()) {
    return make_error(args.invalid("value", "expected {width, height} or null"));
  }
  WindowSize size;
  // Each key is paired with a pointer to its field, so one loop checks and fills both. Both are
  // required: {width: 400} alone fails with the message for height.
  for (auto [key, length] : {std::pair{"width", &size.width}, std::pair{"height", &size.height}}) {
    auto it = value->find(key);
    if (it == value->end() || !it->is_number()) {
      return make_error(args.invalid("value", std::string("expected a number ") + key));
    }
    *length = it->get<double>();
    // Written as a negation so that NaN is refused along with zero and negative lengths; a test
    // for <= 0 would let NaN through.
    if (!(*length > 0)) {
      return make_error(args.invalid("value", std::string("the ") + key + " must be a positive length"));
    }
  }
  return std::optional(size);
}

class WindowCommands final : public Plugin {
 public:
  std::string_view name() const override { return "window"; }

  bool handle(std::string_view command, Invoke& invoke) override {
    // Known names that cannot be served are rejected and count as handled; returning false would
    // report them as not being window commands at all.
    if (std::ranges::find(kUnsupported, command) != std::end(kUnsupported)) {
      invoke.responder.reject(errors::plugin_command_unavailable(name(), command));
      return true;
    }
    const auto request = request_of(command);
    const Query* query = query_of(command);
    // Decided before the window lookup, so that an unknown name returns false even when the call's
    // target window does not exist. A new special command has to be added to this condition, or it
    // never reaches its branch below.
    if (!request && !query && !is_toggle(command) && command != "set_min_size" &&
        command != "get_all_windows") {
      return false;
    }
    // Concerns no single window, so it is answered before the lookup and cannot fail for want of a
    // target.
    if (command == "get_all_windows") {
      invoke.responder.resolve(invoke.app.window_labels());
      return true;
    }
    auto window = target_window_handle(invoke, "window not found");
    if (!window) {
      invoke.responder.reject(window.error());
      return true;
    }
    if (request) {
      // The call resolves with null once the request has been made; no resulting state is read
      // back here.
      window->request(*request);
      invoke.responder.resolve(Json());
      return true;
    }
    if (command == "set_min_size") {
      auto size = min_size_of(CallArgs(invoke.call));
      if (!size) {
        invoke.responder.reject(size.error());
        return true;
      }
      window->set_min_size(*size);
      invoke.responder.resolve(Json());
      return true;
    }
    // Read once, so a toggle tests its permissions and picks its direction from the same snapshot.
    auto state = window->state();
    if (!state) {
      invoke.responder.reject(state.error());
      return true;
    }
    if (query) {
      invoke.responder.resolve(query->answer(*state));
      return true;
    }
    // The page's drag region toggles only a window that the user may resize; the button asks plainly.
    if (command == "toggle_maximize" || (state->resizable && state->maximizable)) {
      // The direction comes from the snapshot: maximized true asks for unmaximize, false for
      // maximize. An internal toggle on a window that is not both resizable and maximizable skips
      // this and still resolves with null.
      window->request(state->maximized ? WindowRequest::unmaximize : WindowRequest::maximize);
    }
    invoke.responder.resolve(Json());
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> window_commands() { return std::make_unique<WindowCommands>(); }

}  // namespace fw::plugins
