#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "pulse_support.h"

// Signals for paplay that mark moments (bursts of a tone whose onsets no other onset could be mistaken for),
// and where those onsets are in a recording.
namespace quellary::testing {

// A WAV for paplay of `channels` at `rate` (the channel layout named as ffmpeg names it), each sample
// `value(frame, channel)` in -1..1.
inline std::filesystem::path signal_file(const std::filesystem::path& dir, const std::string& name,
                                         unsigned rate, unsigned channels, const std::string& layout,
                                         double seconds,
                                         const std::function<double(std::uint64_t, unsigned)>& value) {
  const auto raw = dir / (name + ".raw");
  const auto path = dir / (name + ".wav");
  const auto frames = static_cast<std::uint64_t>(seconds * rate);
  std::vector<std::int16_t> pcm;
  pcm.reserve(frames * channels);
  for (std::uint64_t f = 0; f < frames; ++f)
    for (unsigned c = 0; c < channels; ++c)
      pcm.push_back(static_cast<std::int16_t>(std::lround(std::clamp(value(f, c), -1.0, 1.0) * 32767)));
  std::ofstream(raw, std::ios::binary)
      .write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
  run_or_fail("ffmpeg",
              {"-hide_banner", "-loglevel", "error", "-y", "-f", "s16le", "-ar", std::to_string(rate), "-ac",
               std::to_string(channels), "-channel_layout", layout, "-i", raw.string(), path.string()});
  return path;
}

// Noise of `amplitude` that never repeats, the same on every channel, at 48 kHz from frame `from` on (silence
// before it): unlike a tone, whose windows come back near enough to equal now and then, a window of it is
// found in a recording of it in one place only.
inline std::filesystem::path noise_file(const std::filesystem::path& dir, std::uint64_t seed,
                                        unsigned channels, double seconds, double amplitude,
                                        std::uint64_t from = 0) {
  return signal_file(dir, "noise" + std::to_string(seed) + "-" + std::to_string(channels), 48000, channels,
                     channels == 1 ? "mono" : "stereo", seconds, [=](std::uint64_t f, unsigned) {
                       if (f < from) return 0.0;
                       // splitmix64 of the frame: every frame's value of its own.
                       std::uint64_t z = seed + (f + 1) * 0x9E3779B97F4A7C15ull;
                       z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
                       z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
                       z ^= z >> 31;
                       return amplitude * (static_cast<double>(z >> 11) / 4503599627370496.0 - 1.0);
                     });
}

// Bursts of uneven lengths with short gaps between, in frames at `rate`: whether frame `f` sounds.
class BurstSchedule {
 public:
  BurstSchedule(std::uint32_t seed, unsigned rate, double seconds) {
    const auto frames = static_cast<std::uint64_t>(seconds * rate);
    bool on = false;
    for (std::uint64_t f = 0; f < frames;) {
      seed = seed * 1664525u + 1013904223u;
      const double ms = on ? 60 + (seed >> 8) % 80 : 100 + (seed >> 8) % 200;
      on = !on;
      const auto next = f + static_cast<std::uint64_t>(ms * rate / 1000);
      if (on) bursts_.push_back({f, next});
      f = next;
    }
  }
  bool sounds(std::uint64_t f) const {
    auto it = std::upper_bound(bursts_.begin(), bursts_.end(), f,
                               [](std::uint64_t v, const Burst& b) { return v < b.from; });
    return it != bursts_.begin() && f < (it - 1)->to;
  }

 private:
  struct Burst {
    std::uint64_t from, to;
  };
  std::vector<Burst> bursts_;
};

// A tone of `hz` in bursts, the same on every channel, at 48 kHz.
inline std::filesystem::path marker_tone(const std::filesystem::path& dir, double hz, unsigned channels,
                                         double seconds, std::uint32_t seed) {
  const BurstSchedule bursts(seed, 48000, seconds);
  const char* layout = channels == 1 ? "mono" : "stereo";
  return signal_file(
      dir, "markers" + std::to_string(static_cast<int>(hz)), 48000, channels, layout, seconds,
      [&](std::uint64_t f, unsigned) {
        return bursts.sounds(f) ? 0.3 * std::sin(2 * M_PI * hz * static_cast<double>(f) / 48000) : 0.0;
      });
}

// The power of `hz` in 10 ms windows every 2.5 ms of a 16 kHz recording.
struct Envelope {
  static constexpr std::size_t kWindow = 160, kHop = 40;
  std::vector<double> power;
  double threshold = 0;

  // `amplitude`: the bursts' amplitude in the recording.
  Envelope(std::span<const std::int16_t> x, double hz, double amplitude = 0.3) {
    std::vector<double> signal(x.size());
    std::ranges::transform(x, signal.begin(), [](std::int16_t v) { return v / 32768.0; });
    for (std::size_t at = 0; at + kWindow <= signal.size(); at += kHop)
      power.push_back(power_at(std::span(signal).subspan(at, kWindow), hz));
    // A quarter of the tone's power: the other stream's tone and the gaps stay far below it.
    threshold = 0.25 * amplitude * amplitude * kWindow / 4;
  }
  bool sounding(std::size_t k) const { return k < power.size() && power[k] >= threshold; }
  // The sample at the middle of window `k`, in seconds.
  static double time_of(double k) { return (k * kHop + kWindow / 2.0) / 16000.0; }

  // Where the tone begins after a gap of at least 40 ms, in seconds, to a fraction of a window.
  std::vector<double> onsets() const {
    std::vector<double> found;
    std::size_t quiet = 0;
    for (std::size_t k = 0; k < power.size(); ++k) {
      if (!sounding(k)) {
        ++quiet;
        continue;
      }
      if (quiet >= 16 && k > 0) {
        const double rise = (threshold - power[k - 1]) / (power[k] - power[k - 1]);
        found.push_back(time_of(static_cast<double>(k - 1) + rise));
      }
      quiet = 0;
    }
    return found;
  }
};

// The value of `sorted` nearest to `t`, if any.
inline const double* nearest(const std::vector<double>& sorted, double t) {
  auto it = std::lower_bound(sorted.begin(), sorted.end(), t);
  const double* best = nullptr;
  if (it != sorted.end()) best = &*it;
  if (it != sorted.begin() && (!best || t - *(it - 1) < *best - t)) best = &*(it - 1);
  return best;
}

// One stream's markers in a recording against parec's: where they are, seen from the recording's time.
struct Markers {
  std::vector<double> file, reference;

  // The offset (recording time less parec time) that lines up the most markers of the recording's
  // [from, to) with parec's, and how many it lines up.
  std::pair<double, std::size_t> offset(double from, double to) const {
    double best = 0;
    std::size_t best_count = 0, tried = 0;
    for (double f : file) {
      if (f < from || f >= to) continue;
      // Each of the first few markers in turn, in case one of them is not parec's.
      if (tried++ == 3) break;
      for (double r : reference) {
        const double d = f - r;
        std::size_t count = 0;
        for (double g : file)
          if (g >= from && g < to)
            if (const double* n = nearest(reference, g - d); n && std::abs(*n - (g - d)) < 0.005) ++count;
        if (count > best_count) best = d, best_count = count;
      }
    }
    return {best, best_count};
  }
};

struct Judged {
  double before = 0, after = 0;  // the offsets
  std::size_t out_of_place = 0, missing = 0, matched_after = 0;
};

// The markers of the recording from `from` on against parec's at the offset found before the hold-up: every
// marker of the recording is parec's at that offset, and every marker of parec's within the recording's time
// is in the recording.
inline Judged judge_markers(const Markers& m, double hold_at, double from, double end) {
  Judged j;
  auto [before, count] = m.offset(from, hold_at);
  EXPECT_GE(count, 3u) << "markers before the hold-up";
  j.before = before;
  for (double f : m.file) {
    if (f < hold_at || f > end - 0.2) continue;
    const double* n = nearest(m.reference, f - before);
    if (n && std::abs(*n - (f - before)) < 0.01) {
      ++j.matched_after;
    } else {
      if (j.out_of_place++ == 0)
        ADD_FAILURE() << "the marker at " << f << " s is not where parec has it"
                      << (n ? " (parec's nearest is " + std::to_string(f - *n - before) + " s away)" : "");
    }
  }
  for (double r : m.reference) {
    const double f = r + before;
    if (f < hold_at || f > end - 0.3) continue;
    if (const double* n = nearest(m.file, f); !n || std::abs(*n - f) >= 0.01)
      if (j.missing++ == 0) ADD_FAILURE() << "parec's marker at " << f << " s is missing from the recording";
  }
  auto [after, count_after] = m.offset(hold_at, end);
  j.after = count_after > 0 ? after : before;
  return j;
}

// The tone of `hz` in the recording wherever parec has it, at the offset: windows where parec's tone sounds
// (and the windows beside them, away from the edges of a burst) that do not sound in the recording.
inline std::size_t tone_gaps(std::span<const std::int16_t> file, std::span<const std::int16_t> reference,
                             double hz, double offset, double from, double to) {
  const Envelope f(file, hz), r(reference, hz);
  std::size_t gaps = 0;
  for (std::size_t k = 2; k + 2 < r.power.size(); ++k) {
    if (!(r.sounding(k - 2) && r.sounding(k) && r.sounding(k + 2))) continue;
    const double t = Envelope::time_of(static_cast<double>(k)) + offset;
    if (t < from || t > to) continue;
    const auto fk =
        static_cast<std::size_t>(std::lround((t * 16000.0 - Envelope::kWindow / 2.0) / Envelope::kHop));
    if (!f.sounding(fk)) ++gaps;
  }
  return gaps;
}

}  // namespace quellary::testing
