/*
 * Checks the tray icon's animation by decoding its PNG frames and comparing single pixels with
 * expected colours. The tests cover the image format and outline, the recording dot's fade, and
 * the drift of the waves, including the step from the last frames back to frame 0.
 */
#include "shell/tray_frames.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/png_image.h"

namespace quellary {
namespace {

struct Pixel {
  int r, g, b, a;
};

class TrayFramesTest : public ::testing::Test {
 protected:
  static fw::RgbaImage frame(std::size_t i) { return *fw::decode_png(shell::tray_animation_frame(i)); }
  static Pixel at(const fw::RgbaImage& image, int x, int y) {
    // Pixels lie row by row, four bytes each: (16, 1) in a 32-pixel-wide image starts at byte (32
    // + 16) × 4 = 192.
    const auto* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  static bool close_to(Pixel a, Pixel b) {
    return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1 &&
           std::abs(a.a - b.a) <= 1;
  }
};

TEST_F(TrayFramesTest, TwentyFourOpaqueSquaresOf32PixelsWithClearCornersAndTheIdleImageIsFrameZero) {
  const auto idle = shell::idle_tray_image();
  const auto zero = shell::tray_animation_frame(0);
  EXPECT_TRUE(std::equal(idle.begin(), idle.end(), zero.begin(), zero.end()));
  for (std::size_t i = 0; i < shell::kTrayFrameCount; ++i) {
    SCOPED_TRACE(i);
    const auto png = shell::tray_animation_frame(i);
    // The PNG signature and the complete IHDR chunk take 33 bytes, so the header reads below stay
    // in range.
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png[24], 8);  // bit depth
    EXPECT_EQ(png[25], 6);  // RGBA
    EXPECT_EQ(png[28], 0);  // not interlaced
    const auto image = frame(i);
    ASSERT_EQ(image.width, 32u);
    ASSERT_EQ(image.height, 32u);
    EXPECT_EQ(at(image, 0, 0).a, 0);
    EXPECT_EQ(at(image, 31, 31).a, 0);
    const Pixel edge = at(image, 16, 1);
    EXPECT_TRUE(close_to(edge, {0x06, 0x0C, 0x1B, 255}));
  }
}

TEST_F(TrayFramesTest, TheRecordingDotFadesInAndOutAtTheTopRight) {
  // The fade is symmetric: frames i and 25 - i match, as 6 and 19 do. At frame 6 the dot is about
  // 40% blended in: red is 6 + 0.4 × 239, about 102 (0x66).
  const std::vector<std::pair<std::size_t, Pixel>> cases = {
      {0, {0x06, 0x0C, 0x1B, 255}},  {5, {0x06, 0x0C, 0x1B, 255}},  {6, {0x66, 0x1B, 0x4E, 255}},
      {9, {0xB9, 0x28, 0x7A, 255}},  {10, {0xF5, 0x32, 0x9A, 255}}, {15, {0xF5, 0x32, 0x9A, 255}},
      {16, {0xB9, 0x28, 0x7A, 255}}, {19, {0x66, 0x1B, 0x4E, 255}}, {20, {0x06, 0x0C, 0x1B, 255}},
  };
  for (const auto& [index, colour] : cases) {
    SCOPED_TRACE(index);
    EXPECT_TRUE(close_to(at(frame(index), 24, 7), colour));
  }
}

TEST_F(TrayFramesTest, TheWavesMoveHalfAPixelAFrameAndTheLastFrameLeadsIntoTheFirst) {
  // Two frames on, the waves have moved one pixel left; frame 22 is frame 0 moved one pixel right.
  const auto f0 = frame(0), f2 = frame(2), f22 = frame(22);
  for (int y = 9; y < 26; ++y) {
    for (int x = 6; x < 18; ++x) {
      EXPECT_TRUE(close_to(at(f2, x, y), at(f0, x + 1, y))) << x << "," << y;
      EXPECT_TRUE(close_to(at(f22, x + 1, y), at(f0, x, y))) << x << "," << y;
    }
  }
  // The waves are drawn at all: both lines cross column 10 in cyan.
  int cyan = 0;
  // Without this count, an area of one flat colour would pass the shift comparisons above.
  for (int y = 9; y < 26; ++y) cyan += close_to(at(f0, 10, y), {0x1A, 0xC8, 0xFF, 255}) ? 1 : 0;
  EXPECT_GE(cyan, 2);
}

}  // namespace
}  // namespace quellary
