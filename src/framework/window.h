#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace fw {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

enum class WindowTheme { light, dark };
enum class ScrollBarStyle { system_default, fluent_overlay };
enum class TitleBarStyle { visible, transparent, overlay };

// How a window is created. The backend applies what its toolkit can.
struct WindowConfig {
  std::string label;
  std::string url;  // page path below the local origin, e.g. "index.html"
  std::string title;
  bool create = true;
  double width = 800, height = 600;
  std::optional<double> min_width, min_height;
  bool center = false;
  bool visible = true;
  bool maximized = false;
  bool focus = true;
  bool decorations = true;
  bool shadow = true;
  bool transparent = false;
  bool resizable = true;
  std::optional<Rgba> background_color;

  std::optional<double> max_width, max_height;
  std::optional<double> x, y;  // absent: placed by the system (or centred)
  bool fullscreen = false;
  bool focusable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;  // kept out of screenshots and screen sharing where the system can
  bool skip_taskbar = false;
  std::optional<WindowTheme> theme;  // absent: the system's
  // Files dropped on the window reach the page as the framework's drop events instead of being opened by the
  // web view.
  bool drag_drop_enabled = true;
  // The web view's own zoom keys (Ctrl with +, - or 0, Ctrl with the wheel); the page keeps its size when
  // off.
  bool zoom_hotkeys_enabled = false;
  bool incognito = false;  // no web storage kept on disk
  bool javascript_disabled = false;
  std::optional<bool> devtools;               // absent: on in debug builds only
  std::optional<bool> background_throttling;  // absent: the web view's default
  std::optional<std::string> user_agent;
  std::optional<std::string> proxy_url;
  std::optional<std::string> additional_browser_args;
  std::optional<std::string> data_directory;
  std::optional<std::string> window_classname;
  std::optional<std::string> parent;  // label of the owner window
  // Settings that only other systems' web views and window managers have; carried so that the definition is
  // the same on every system.
  bool use_https_scheme = false;
  bool browser_extensions_enabled = false;
  bool allow_link_preview = true;
  bool general_autofill_enabled = true;
  bool disable_input_accessory_view = false;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::system_default;
  TitleBarStyle title_bar_style = TitleBarStyle::visible;
  bool hidden_title = false;
  bool accept_first_mouse = false;
};

// Requests the shell makes of a window. They never fail their caller: a request for a window that is gone is
// dropped.
enum class WindowRequest { show, hide, maximize, unmaximize, minimize, center, set_focus, close };

std::string_view window_request_name(WindowRequest request);

// A width and height in logical pixels.
struct WindowSize {
  double width = 0, height = 0;
};

// What a window is like right now, as its toolkit reports it. Sizes and positions are in logical pixels, the
// toolkit's own units; times `scale_factor` they are the physical pixels of the screen.
struct WindowState {
  bool visible = false;
  bool maximized = false;
  bool minimized = false;
  bool focused = false;
  double inner_width = 0, inner_height = 0;  // logical pixels of the page's area
  bool fullscreen = false;
  bool decorated = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool enabled = true;  // takes input
  bool always_on_top = false;
  double outer_width = 0, outer_height = 0;  // the window with its frame
  double inner_x = 0, inner_y = 0;           // the page's area, on the screen
  double outer_x = 0, outer_y = 0;           // the window with its frame, on the screen
  double scale_factor = 1;                   // physical pixels per logical pixel
  std::string title;
  std::optional<WindowTheme> theme;  // absent: the toolkit cannot tell
};

}  // namespace fw
