#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/audio/clock.h"

namespace quellary::recording {

// Where one stream's samples go in a recording, counted in samples of recording time.
//
// A stream captures without a break while it runs, so its samples follow one another: what a held-up sound
// server delivers late, and all at once, goes where it was captured, over the silence that stood for it
// meanwhile. A stream that arrives further behind the clock than its latency and an allowance explain is
// given a while to catch up. One that does not, but delivers no faster than the clock, did not capture the
// moments it missed (it was quiet, or its server let them go): it is put at the moments of its arrival, after
// the silence. Nor is a stream placed further ahead of the moment it arrived than it may run: running ahead
// of the clock, it loses its oldest samples rather than push later ones back.
class StreamPlacement {
 public:
  using Clock = platform::audio::Clock;

  struct Rules {
    // How far behind its latency a stream may arrive and still follow on from its last sample at once.
    std::uint64_t behind_allowance;
    // How long a stream behind that is given to catch up.
    Clock::duration catch_up_wait;
    // How far beyond the moment of their arrival samples may be placed: a stream whose first samples are put
    // beside another stream's, rather than by the clock, may start ahead of its own time.
    std::uint64_t ahead_allowance;
  };

  struct Placed {
    std::uint64_t position;
    std::span<const std::int16_t> samples;  // valid until the next call
  };

  explicit StreamPlacement(Rules rules) : rules_(rules) {}

  // A stream opened anew: its latency, in samples, and no place yet. What waited of the one before has to be
  // settled first.
  void begin(std::uint64_t latency);
  bool anchored() const { return cursor_.has_value(); }
  // Where the first sample of an unanchored stream goes.
  void anchor_at(std::uint64_t position) { cursor_ = position; }
  // The moment that samples arriving when the clock stands at `due` were captured at: their latency before.
  std::uint64_t arrival(std::uint64_t due) const { return due > latency_ ? due - latency_ : 0; }
  // One past the stream's last placed sample: it has covered every moment before it. None before its first.
  std::optional<std::uint64_t> cursor() const { return cursor_; }
  bool catching_up() const { return !waiting_.empty(); }

  // Samples that arrived at `arrived`, when the recording's clock stood at `due` samples; the stream must be
  // anchored. Gives where they go, or nothing while they wait for the stream to catch up.
  std::optional<Placed> deliver(std::span<const std::int16_t> samples, Clock::time_point arrived,
                                std::uint64_t due);
  // Moments of the stream that have no samples (a queue's bound discarded them).
  void skip(std::size_t count);
  // Samples waiting to catch up that have waited their while are put at the moments of their arrival; with
  // `at_once`, all that wait are placed now, as a catch-up if they caught up, else at their arrival.
  std::optional<Placed> settle(Clock::time_point now, bool at_once);

 private:
  std::optional<Placed> place(std::uint64_t position, std::span<const std::int16_t> samples,
                              std::uint64_t due);
  std::optional<Placed> place_waiting(bool caught_up);
  bool caught_up(std::size_t count, std::uint64_t due) const;

  Rules rules_;
  std::uint64_t latency_ = 0;
  std::optional<std::uint64_t> cursor_;
  // Samples behind the clock that wait to catch up, since when, and the clock at their latest arrival.
  std::vector<std::int16_t> waiting_;
  Clock::time_point waiting_since_{};
  std::uint64_t waiting_due_ = 0;
  std::vector<std::int16_t> placed_;
};

}  // namespace quellary::recording
