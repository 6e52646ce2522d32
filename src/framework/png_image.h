#pragma once

#include <cstdint>
#include <span>

#include "framework/result.h"
#include "framework/tray.h"

namespace fw {

// Decodes PNG bytes of any colour type into 8-bit RGBA pixels.
Result<RgbaImage> decode_png(std::span<const std::uint8_t> png);

}  // namespace fw
