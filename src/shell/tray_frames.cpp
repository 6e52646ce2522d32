#include "shell/tray_frames.h"

namespace quellary::shell {

std::span<const std::uint8_t> tray_animation_frame(std::size_t index) {
  return detail::kTrayFrameBytes.at(index % kTrayFrameCount);
}

std::span<const std::uint8_t> idle_tray_image() { return detail::kTrayFrameBytes[0]; }

}  // namespace quellary::shell
