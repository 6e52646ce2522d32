#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace quellary::recording {

inline constexpr double kOutputRate = 16000.0;

// Device frames per output sample: 3.0 at 48 kHz, 2.75625 at 44.1 kHz.
inline double downsample_ratio(std::uint32_t device_rate) { return device_rate / kOutputRate; }

// A channel average in -1..1 as a 16-bit sample: clamped, truncated toward zero, NaN as silence. Inline, as
// it runs once per output sample.
inline std::int16_t float_to_sample(float average) {
  float v = average * 32767.0f;
  if (std::isnan(v)) return 0;
  v = std::clamp(v, -32768.0f, 32767.0f);
  return static_cast<std::int16_t>(v);
}

// The 16-bit saturating sum of a system sample and a microphone sample.
inline std::int16_t mix_samples(std::int16_t system, std::int16_t mic) {
  const int sum = int{system} + int{mic};
  return static_cast<std::int16_t>(std::clamp(sum, -32768, 32767));
}

// Reduces interleaved 32-bit float frames to 16 kHz mono by plain decimation: the output sample is the
// channel average of the one frame at which the phase reaches the ratio. No filter runs before it; the phase
// carries from packet to packet, so packet borders do not move the sample positions. Only the frames that
// give a sample are read: the others' values would be thrown away.
class Reducer {
 public:
  Reducer(unsigned channels, double ratio)
      : channels_(channels), ratio_(ratio), whole_step_(whole_step_of(ratio)) {}

  // Visits the packet's frames in order and hands each output sample to `sink`, which returns false to drop
  // the rest of the packet (the phase keeps the step taken for that sample). `bytes` may be longer than the
  // packet; only whole frames of the packet are read.
  template <class Sink>
  void reduce(std::span<const std::byte> bytes, std::uint32_t frames, Sink&& sink) {
    const std::size_t covered = covered_frames(bytes, frames);
    if (covered == 0) return;
    for_each_sample_frame(covered, [&](std::size_t f) { return sink(sample_at(bytes.data(), f)); });
  }

  // The packet's samples, all of them, into `out` (resized to them; its storage is kept from call to call,
  // so that a capture reduces packet after packet without allocating). Gives what `reduce` would give.
  void reduce_into(std::span<const std::byte> bytes, std::uint32_t frames, std::vector<std::int16_t>& out) {
    const std::size_t covered = covered_frames(bytes, frames);
    // At most one sample per frame.
    out.resize(covered);
    std::size_t n = 0;
    if (covered > 0) {
      const std::byte* data = bytes.data();
      std::int16_t* to = out.data();
      for_each_sample_frame(covered, [&](std::size_t f) {
        to[n++] = sample_at(data, f);
        return true;
      });
    }
    out.resize(n);
  }

  // A packet marked silent: its data is not read, but the phase moves on frame by frame. Gives how many
  // samples of silence it stands for.
  std::size_t skip_silent(std::uint32_t frames) {
    std::size_t samples = 0;
    for_each_sample_frame(frames, [&](std::size_t) {
      ++samples;
      return true;
    });
    return samples;
  }

  double phase() const { return phase_; }
  double ratio() const { return ratio_; }

 private:
  // The ratio as a whole number of frames per sample when it is one (48 kHz: 3), else 0. With a whole ratio
  // the phase, which starts at 0.0, only ever holds whole numbers, so stepping it frame by frame is exact and
  // the sample frames can be counted out instead.
  static std::uint64_t whole_step_of(double ratio) {
    if (!(ratio >= 1.0 && ratio <= 1048576.0) || std::floor(ratio) != ratio) return 0;
    return static_cast<std::uint64_t>(ratio);
  }

  std::size_t covered_frames(std::span<const std::byte> bytes, std::uint32_t frames) const {
    const std::size_t stride = std::size_t{channels_} * sizeof(float);
    if (stride == 0) return 0;
    return std::min(bytes.size(), std::size_t{frames} * stride) / stride;
  }

  std::int16_t sample_at(const std::byte* data, std::size_t frame) const {
    const std::byte* at = data + frame * channels_ * sizeof(float);
    float sum = 0.0f;
    for (unsigned c = 0; c < channels_; ++c) {
      float v;
      std::memcpy(&v, at + c * sizeof(float), sizeof v);
      sum += v;
    }
    return float_to_sample(sum / static_cast<float>(channels_));
  }

  // Takes the phase step of each of `frames` frames and calls `visit` with the index of each frame that
  // gives a sample; `visit` returns false to stop after that frame.
  template <class Visit>
  void for_each_sample_frame(std::size_t frames, Visit&& visit) {
    if (whole_step_ != 0) {
      const std::uint64_t phase = static_cast<std::uint64_t>(phase_);
      // The first frame whose step takes the phase to the ratio, then every ratio-th.
      for (std::uint64_t f = whole_step_ - phase - 1; f < frames; f += whole_step_) {
        if (!visit(static_cast<std::size_t>(f))) {
          phase_ = 0.0;
          return;
        }
      }
      phase_ = static_cast<double>((phase + frames) % whole_step_);
      return;
    }
    for (std::size_t f = 0; f < frames; ++f) {
      if (step() && !visit(f)) return;
    }
  }

  // One frame further; true when this frame gives a sample.
  bool step() {
    phase_ += 1.0;
    if (phase_ < ratio_) return false;
    phase_ -= ratio_;
    return true;
  }

  unsigned channels_;
  double ratio_;
  std::uint64_t whole_step_;
  double phase_ = 0.0;
};

}  // namespace quellary::recording
