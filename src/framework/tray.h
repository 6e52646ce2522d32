#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fw {

// Pixels as the tray and the PNG decoder hand them around: rows top to bottom, 4 bytes (R, G, B, A) a pixel.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;

  bool operator==(const RgbaImage&) const = default;
};

// A notification-area icon as the application builds it. The framework keeps it under its id for the life of
// the process.
struct TrayIconConfig {
  std::string id;
  RgbaImage icon;
};

}  // namespace fw
