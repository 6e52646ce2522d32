#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "platform/audio/clock.h"

namespace quellary::recording {

// The most microphone audio that may wait for the system recording: 11 s of 16 kHz mono. A sound server that
// was held up delivers everything its streams held at once, up to their ten seconds, and the system
// recording takes it at its next turn; the bound only keeps a recording whose own thread stopped taking from
// growing without end.
inline constexpr std::size_t kMixQueueBound = 16000 * 11;

// One packet of the microphone's samples as the mix-capture thread handed it over.
struct MicBatch {
  // Samples of the stream right before these that the bound discarded: moments without the microphone.
  std::size_t skipped = 0;
  std::size_t samples = 0;
  platform::audio::Clock::time_point arrived;
  // Set on a stream's first batch: the stream's latency (how long after its capture a sample arrives at
  // the latest).
  std::optional<platform::audio::Clock::duration> stream_latency;
};

// What the system recording takes at one turn: the samples in order, and the batches they came in.
struct MicTake {
  std::vector<std::int16_t> samples;
  std::vector<MicBatch> batches;
};

// The queue through which the mix-capture thread hands microphone samples to the loopback thread, with the
// moment each packet arrived, so that the loopback thread puts each at its own moment of the recording. It
// has a lock of its own; whoever holds the recording state lock too takes that one first.
class MixQueue {
 public:
  MixQueue();
  // Appends one packet's samples in order, then drops the oldest beyond the bound. An empty batch is a no-op.
  void append(std::span<const std::int16_t> samples, platform::audio::Clock::time_point arrived);
  // A newly opened microphone stream: what it appends from now on does not follow what came before.
  void begin_stream(platform::audio::Clock::duration latency);
  // Moves everything that waits into `into`, which it replaces.
  void take_all(MicTake& into);
  void clear();
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  // A ring of the bound's size, allocated once: the oldest sample at `head_`, `size_` of them in order.
  std::vector<std::int16_t> ring_;
  std::size_t head_ = 0, size_ = 0;
  std::deque<MicBatch> batches_;
  // Discarded with no batch left behind them to carry the count.
  std::size_t discarded_ = 0;
  std::optional<platform::audio::Clock::duration> next_stream_latency_;

  void discard_oldest(std::size_t n);
};

using MixQueueHandle = std::shared_ptr<MixQueue>;

}  // namespace quellary::recording
