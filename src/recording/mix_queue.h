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

  // The loopback thread's side, which keeps the microphone in its place beside the system audio when the
  // bound discards samples: those were the microphone's audio for the next moments of system audio, which are
  // then given silence instead of the samples after them. `in_step()` counts them with the samples that wait,
  // and take_into() fills `out` with them first, then as pop_into() does.
  std::size_t in_step() const;
  void take_into(std::span<std::int16_t> out);
  // As take_into(), for system audio that waited its patience for the microphone's samples of its moments:
  // once the microphone's stream delivers, those that are missing are late, so silence stands in for them
  // now and they are dropped when they arrive, and the microphone's samples after them keep their place.
  // Before its first samples, a stream may not have captured those moments at all.
  void take_into_owing_late(std::span<std::int16_t> out);
  // A newly opened microphone stream captures from its start on: nothing it delivers is late for what was
  // owed before.
  void begin_stream();

 private:
  mutable std::mutex mutex_;
  // A ring of the bound's size, allocated once: the oldest sample at `head_`, `size_` of them in order.
  std::vector<std::int16_t> ring_;
  std::size_t head_ = 0, size_ = 0;
  // Discarded by the bound and not yet passed by take_into().
  std::size_t discarded_ = 0;
  // Given silence by take_into_owing_late() and not yet arrived.
  std::size_t owed_ = 0;
  // The microphone's stream has appended since its start.
  bool delivering_ = false;

  void take_locked(std::span<std::int16_t> out);
  void pop_locked(std::span<std::int16_t> out);
};

using MixQueueHandle = std::shared_ptr<MixQueue>;

inline std::int16_t pop_system_mic_sample(MixQueue& queue) { return queue.pop(); }

}  // namespace quellary::recording
