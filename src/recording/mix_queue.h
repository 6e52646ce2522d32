#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace quellary::recording {

// 200 ms of 16 kHz mono: the most microphone audio that may wait for the system recording.
inline constexpr std::size_t kMixQueueBound = 3200;

// The queue through which the mix-capture thread hands microphone samples to the loopback thread. It has a
// lock of its own; whoever holds the recording state lock too takes that one first.
class MixQueue {
 public:
  MixQueue();
  // Appends one packet's samples in order, then drops the oldest beyond the bound. An empty batch is a no-op.
  void append(std::span<const std::int16_t> samples);
  // The oldest sample, or silence (0) when nothing waits.
  std::int16_t pop();
  // Fills `out` with the oldest samples in order, and with silence (0) once nothing waits: as many pops,
  // under one lock.
  void pop_into(std::span<std::int16_t> out);
  void clear();
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  // A ring of the bound's size, allocated once: the oldest sample at `head_`, `size_` of them in order.
  std::vector<std::int16_t> ring_;
  std::size_t head_ = 0, size_ = 0;
};

using MixQueueHandle = std::shared_ptr<MixQueue>;

inline std::int16_t pop_system_mic_sample(MixQueue& queue) { return queue.pop(); }

}  // namespace quellary::recording
