/*
 * Paints the window icon during compilation, one pixel at a time: two sine lines decide how far a
 * pixel's colour moves from the background to the wave colour, and the rounded square decides its
 * alpha. Sine and square root are written out here so that they can run in a constant expression.
 */
#include "manifest/window_icon.h"

#include <array>
#include <cstdint>

namespace quellary::manifest {
namespace {

constexpr int kSize = 32;
constexpr double kPi = 3.14159265358979323846;

struct Colour {
  double r, g, b;
};
constexpr Colour kBackground{3, 7, 17};  // the window's background colour
constexpr Colour kWave{34, 211, 238};

constexpr double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
constexpr double absolute(double v) { return v < 0 ? -v : v; }

// Brings x into -pi to pi first, where ten terms of the Taylor series are enough.
constexpr double sine(double x) {
  while (x > kPi) x -= 2 * kPi;
  while (x < -kPi) x += 2 * kPi;
  double term = x, sum = x;
  for (int n = 1; n < 10; ++n) {
    term *= -x * x / ((2 * n) * (2 * n + 1));
    sum += term;
  }
  return sum;
}

constexpr double square_root(double v) {
  if (v <= 0) return 0;
  double r = v > 1 ? v : 1;
  for (int i = 0; i < 40; ++i) r = (r + v / r) / 2;
  return r;
}

// How much of the pixel centred at (x, y) the rounded square covers, with a one-pixel soft edge.
constexpr double square_coverage(double x, double y) {
  constexpr double radius = 7, low = radius, high = kSize - radius;
  // Distance beyond the band from 7 to 25, so only corners are rounded: at (0.5, 0.5) both are
  // 6.5, the distance is about 9.2 and the coverage 0.
  const double dx = x < low ? low - x : (x > high ? x - high : 0);
  const double dy = y < low ? low - y : (y > high ? y - high : 0);
  return clamp01(radius + 0.5 - square_root(dx * dx + dy * dy));
}

constexpr double wave_coverage(double x, double y, double centre, double phase) {
  if (x < 5 || x > kSize - 5) return 0;
  // A period is 11 pixels, so two fit between x = 5 and x = 27.
  const double line = centre + 3 * sine(2 * kPi * (x - 5) / 11 + phase);
  return clamp01(1.7 - absolute(y - line));
}

constexpr std::array<std::uint8_t, kSize * kSize * 4> draw_icon() {
  std::array<std::uint8_t, kSize * kSize * 4> pixels{};
  for (int row = 0; row < kSize; ++row) {
    for (int col = 0; col < kSize; ++col) {
      const double x = col + 0.5, y = row + 0.5;
      const double wave = clamp01(wave_coverage(x, y, 12.5, 0) + wave_coverage(x, y, 19.5, kPi / 2));
      const auto mix = [&](double bg, double fg) {
        // The cast cuts off the fraction; adding 0.5 rounds.
        return static_cast<std::uint8_t>(bg + (fg - bg) * wave + 0.5);
      };
      const auto at = static_cast<std::size_t>((row * kSize + col) * 4);
      pixels[at] = mix(kBackground.r, kWave.r);
      pixels[at + 1] = mix(kBackground.g, kWave.g);
      pixels[at + 2] = mix(kBackground.b, kWave.b);
      pixels[at + 3] = static_cast<std::uint8_t>(255 * square_coverage(x, y) + 0.5);
    }
  }
  return pixels;
}

constexpr auto kPixels = draw_icon();

}  // namespace

fw::WindowIcon default_window_icon() { return fw::WindowIcon{kSize, kSize, kPixels}; }

}  // namespace quellary::manifest
