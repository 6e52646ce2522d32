#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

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
// carries from packet to packet, so packet borders do not move the sample positions.
class Reducer {
 public:
  Reducer(unsigned channels, double ratio) : channels_(channels), ratio_(ratio) {}

  // Visits the packet's frames in order and hands each output sample to `sink`, which returns false to drop
  // the rest of the packet (the phase keeps the step taken for that sample). `bytes` may be longer than the
  // packet; only whole frames of the packet are read.
  template <class Sink>
  void reduce(std::span<const std::byte> bytes, std::uint32_t frames, Sink&& sink) {
    const std::size_t stride = std::size_t{channels_} * sizeof(float);
    if (stride == 0) return;
    const std::size_t covered = std::min(bytes.size(), std::size_t{frames} * stride) / stride;
    for (std::size_t f = 0; f < covered; ++f) {
      float sum = 0.0f;
      for (unsigned c = 0; c < channels_; ++c) {
        float v;
        std::memcpy(&v, bytes.data() + f * stride + c * sizeof(float), sizeof v);
        sum += v;
      }
      if (!step()) continue;
      if (!sink(float_to_sample(sum / static_cast<float>(channels_)))) return;
    }
  }

  // A packet marked silent: its data is not read, but the phase moves on frame by frame; `sink` is called at
  // each sample position and returns false to stop.
  template <class Sink>
  void skip_silent(std::uint32_t frames, Sink&& sink) {
    for (std::uint32_t f = 0; f < frames; ++f) {
      if (step() && !sink()) return;
    }
  }

  double phase() const { return phase_; }
  double ratio() const { return ratio_; }

 private:
  // One frame further; true when this frame gives a sample.
  bool step() {
    phase_ += 1.0;
    if (phase_ < ratio_) return false;
    phase_ -= ratio_;
    return true;
  }

  unsigned channels_;
  double ratio_;
  double phase_ = 0.0;
};

}  // namespace quellary::recording
