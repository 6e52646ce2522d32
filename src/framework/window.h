#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace fw {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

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
};

// Requests the shell makes of a window. They never fail their caller: a request for a window that is gone is
// dropped.
enum class WindowRequest { show, hide, maximize, unmaximize, minimize, center, set_focus, close };

std::string_view window_request_name(WindowRequest request);

}  // namespace fw
