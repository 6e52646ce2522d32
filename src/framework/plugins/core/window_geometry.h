#pragma once

#include "framework/json.h"

namespace fw::plugins::core {

// Sizes and positions as a page receives them: logical pixels, as the window's state holds them; the page
// multiplies by the window's scale factor for physical ones.
inline Json size_json(double width, double height) { return Json{{"width", width}, {"height", height}}; }
inline Json position_json(double x, double y) { return Json{{"x", x}, {"y", y}}; }

}  // namespace fw::plugins::core
