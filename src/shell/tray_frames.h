#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quellary::shell {

inline constexpr std::size_t kTrayFrameCount = 24;

// The encoded PNG bytes of one animation frame (index below kTrayFrameCount), built into the program.
std::span<const std::uint8_t> tray_animation_frame(std::size_t index);
// The icon shown when no animation runs: the same bytes as frame 0.
std::span<const std::uint8_t> idle_tray_image();

namespace detail {
extern const std::array<std::span<const std::uint8_t>, kTrayFrameCount> kTrayFrameBytes;
}  // namespace detail

}  // namespace quellary::shell
