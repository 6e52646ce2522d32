#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/audio/clock.h"

namespace quellary::recording {

// How much silence a system recording writes for time that its device did not deliver.
//
// A device that delivers keeps a latency behind the clock: that much is always on its way and is no gap. A
// sound server that was held up (busy, or stopped for a moment) delivers late, and in full, what it captured
// meanwhile; so a file that falls behind by more than the allowance is given a while to catch up before the
// missing time is taken for silence, and what comes late is written in its place. Once a gap has been
// filled, the device is known to be quiet, and from then until it delivers again the file is kept at real
// time at once. While the microphone is mixed in, its samples piling up in the mix queue show that the server
// does deliver: the system audio's missing time is then silence at once, as much as the microphone delivered
// meanwhile, so that the microphone keeps its place beside the system audio.
class SilenceFill {
 public:
  using Clock = platform::audio::Clock;

  explicit SilenceFill(Clock::time_point start);

  // A newly opened stream, whose frames take `latency` to arrive.
  void set_latency(Clock::duration latency);
  Clock::duration latency() const { return latency_; }

  // Until a newly opened stream first delivers, the time it has missed is not known: a stream captures only
  // from its start on, which its set-up and the first fragment put some way behind the clock. Its first
  // packets are kept back until first_delivery() has said how much silence goes before them: all that the
  // latency does not explain, for a file that holds `written` samples (its first packets with them) where
  // the clock says `expected`. The file thus keeps the whole allowance for a server held up later.
  bool awaiting_first_delivery() const { return awaiting_first_delivery_; }
  std::uint64_t first_delivery(std::uint64_t expected, std::uint64_t written);

  // After a turn that read packets. `mic_queued`: what the mix queue holds afterwards, with the mix on.
  void delivered(std::optional<std::size_t> mic_queued);

  // The samples of silence due now, for a file that holds `written` samples where the clock says `expected`;
  // `mic_queued` as for delivered(). The caller writes them (with the microphone's samples while the mix is
  // on).
  std::uint64_t due(Clock::time_point now, std::uint64_t expected, std::uint64_t written,
                    std::optional<std::size_t> mic_queued);

  // At the end of the recording, once the frames on their way have been taken: nothing can come late any
  // more, so a file behind the clock by more than the allowance is filled without waiting.
  std::uint64_t due_at_end(std::uint64_t expected, std::uint64_t written) const;

 private:
  std::uint64_t latency_samples_ = 0;
  Clock::duration latency_{};
  // The last turn at which the file was within the allowance.
  Clock::time_point caught_up_at_;
  // A gap was filled and the device has not delivered since.
  bool in_gap_ = false;
  // What the mix queue held after the last delivery, and whether the last turn already saw the microphone
  // deliver without the system audio.
  std::size_t mic_at_delivery_ = 0;
  bool mic_ahead_seen_ = false;
  bool awaiting_first_delivery_ = true;
};

}  // namespace quellary::recording
