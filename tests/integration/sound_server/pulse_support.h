#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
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

template <class Condition>
bool within(std::chrono::milliseconds patience, Condition condition) {
  for (auto end = std::chrono::steady_clock::now() + patience; std::chrono::steady_clock::now() < end;) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

}  // namespace quellary::testing
