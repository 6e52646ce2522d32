#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/process.h"

// What the tests against a real sound server share: tones to play, decoding of what was recorded, and the
// measure of a tone in it.
namespace quellary::testing {

using namespace std::chrono_literals;

inline void run_or_fail(const std::string& program, std::vector<std::string> args) {
  auto out = platform::run_to_completion({program, std::move(args)});
  ASSERT_TRUE(out) << program << ": " << out.error();
  ASSERT_TRUE(out->succeeded()) << program << ": " << out->err;
}

// A tone as a 48 kHz WAV for paplay.
inline std::filesystem::path make_tone(const std::filesystem::path& dir, int hz, int channels,
                                       double seconds) {
  auto path = dir / ("tone" + std::to_string(hz) + "-" + std::to_string(channels) + "ch-" +
                     std::to_string(static_cast<int>(seconds * 1000)) + "ms.wav");
  run_or_fail("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                         "sine=frequency=" + std::to_string(hz) +
                             ":sample_rate=48000:duration=" + std::to_string(seconds),
                         "-af", "volume=3", "-ac", std::to_string(channels), path.string()});
  return path;
}

// A recording decoded to 16 kHz mono samples.
inline std::vector<double> decode(const std::filesystem::path& file) {
  auto out = platform::run_to_completion({"ffmpeg",
                                          {"-hide_banner", "-loglevel", "error", "-i", file.string(), "-f",
                                           "s16le", "-ac", "1", "-ar", "16000", "-"}});
  std::vector<double> samples;
  if (!out || !out->succeeded()) return samples;
  for (std::size_t i = 0; i + 1 < out->out.size(); i += 2) {
    std::int16_t s;
    std::memcpy(&s, out->out.data() + i, 2);
    samples.push_back(s / 32768.0);
  }
  return samples;
}

// The signal's power at one frequency (Goertzel).
inline double power_at(std::span<const double> x, double hz) {
  const double w = 2.0 * M_PI * hz / 16000.0, coeff = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (double v : x) {
    const double s0 = v + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return (s1 * s1 + s2 * s2 - coeff * s1 * s2) / static_cast<double>(x.size());
}

// A steady tone's phase and strength in windows of 1280 samples (80 ms): a whole number of cycles of both
// test tones, so that neither leaks into the other's measure and a window of a steady tone has the phase of
// the window before it. A sample missing or added turns the phase of every window after it; silence put in
// weakens the window that holds it.
inline constexpr std::size_t kToneWindow = 1280;
inline constexpr double kSystemTone = 1012.5;  // 81 cycles a window
inline constexpr double kMicTone = 1712.5;     // 137 cycles a window

struct ToneWindow {
  double phase = 0;     // degrees
  double strength = 0;  // amplitude, of full scale
};

inline std::vector<ToneWindow> tone_windows(std::span<const std::int16_t> x, double hz) {
  std::vector<ToneWindow> windows;
  const double w = 2.0 * M_PI * hz / 16000.0;
  for (std::size_t at = 0; at + kToneWindow <= x.size(); at += kToneWindow) {
    double re = 0, im = 0;
    for (std::size_t n = 0; n < kToneWindow; ++n) {
      const double v = x[at + n] / 32768.0;
      re += v * std::cos(w * static_cast<double>(n));
      im -= v * std::sin(w * static_cast<double>(n));
    }
    windows.push_back({std::atan2(im, re) * 180.0 / M_PI, 2.0 * std::hypot(re, im) / kToneWindow});
  }
  return windows;
}

// Where a steady tone of `amplitude` breaks, from its first window at full strength to the last window: a
// window whose phase is not that of the window before it, or that is weaker or stronger than the tone.
struct ToneBreaks {
  std::optional<std::size_t> first;  // the first window at full strength, if any
  std::vector<std::size_t> at;       // windows that break
  std::size_t windows = 0;
};

inline ToneBreaks tone_breaks(const std::vector<ToneWindow>& windows, double amplitude) {
  ToneBreaks breaks;
  breaks.windows = windows.size();
  const auto full = [&](const ToneWindow& w) { return std::abs(w.strength - amplitude) < 0.1 * amplitude; };
  for (std::size_t k = 0; k < windows.size(); ++k) {
    if (!breaks.first) {
      if (full(windows[k])) breaks.first = k;
      continue;
    }
    const double turn = std::remainder(windows[k].phase - windows[k - 1].phase, 360.0);
    if (!full(windows[k]) || std::abs(turn) > 3.0) breaks.at.push_back(k);
  }
  return breaks;
}

template <class Condition>
bool within(std::chrono::milliseconds patience, Condition condition) {
  for (auto end = std::chrono::steady_clock::now() + patience; std::chrono::steady_clock::now() < end;) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

}  // namespace quellary::testing
