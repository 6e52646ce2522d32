#pragma once

#include "framework/manifest.h"

namespace quellary::manifest {

// The icon of the program's windows: 32 x 32 RGBA, two cyan wave lines on a dark rounded square in the
// windows' background colour. The pixels are computed at compile time and live in read-only data.
fw::WindowIcon default_window_icon();

}  // namespace quellary::manifest
