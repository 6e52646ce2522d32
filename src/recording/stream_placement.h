#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/audio/clock.h"

namespace quellary::recording {

// Where one stream's samples go, counted in samples of the wall clock since the recording's start.
//
// A stream's first samples go to the moments they were captured at. A sample arrives at the earliest the
// moment it was captured, and a stream's packets arrive later by how long the server kept them, which varies
// from packet to packet: the samples of a new stream wait a while, and the stream is placed by the packet
// that came soonest. From then on a stream captures without a break, so its samples follow one another: what
// a held-up sound server delivers late, and all at once, goes where it was captured, over the silence that
// stood for it meanwhile. A stream that arrives further behind the clock than its latency and an allowance
// explain is given a while to catch up. One that does not either did not capture the moments it missed (it
// was quiet) or lost some of them (its server kept less than it held up): what came faster than the clock,
// the oldest that the server kept, follows on from its last sample, and the rest goes to the moments of its
// arrival, after the silence. Nor does a stream run further ahead of the clock than its latency: only a
// device whose clock runs faster than the system's does, and it loses its oldest samples rather than push
// later ones back.
class StreamPlacement {
 public:
  using Clock = platform::audio::Clock;

  struct Rules {
    // How far behind its latency a stream may arrive and still follow on at once.
    std::uint64_t behind_allowance;
    // How long a stream behind that is given to catch up.
    Clock::duration catch_up_wait;
    // How long a new stream's samples wait for its place to be learned.
    Clock::duration learn_for;
  };

  struct Placed {
    std::uint64_t position = 0;
    std::span<const std::int16_t> samples;  // valid until the next call
  };
  // What one call places: at most the samples that followed on and those put at their arrival.
  struct Placements {
    std::array<Placed, 2> runs{};
    std::size_t count = 0;
    const Placed* begin() const { return runs.data(); }
    const Placed* end() const { return runs.data() + count; }
  };

  explicit StreamPlacement(Rules rules) : rules_(rules) {}

  // A stream opened anew: its latency, in samples, and no place yet; none of its samples goes before the
  // moments the stream before it reached. What waited of the one before has to be settled first.
  void begin(std::uint64_t latency);
  // Whether the stream has its place; its first samples wait until it has.
  bool anchored() const { return cursor_.has_value(); }
  // The moment that samples arriving when the clock stands at `due` were captured at, at the earliest: their
  // latency before.
  std::uint64_t arrival(std::uint64_t due) const { return due > latency_ ? due - latency_ : 0; }
  // One past the stream's last placed sample: it has covered every moment before it. None before its first.
  std::optional<std::uint64_t> cursor() const { return cursor_; }
  bool catching_up() const { return !waiting_.empty(); }

  // Samples that arrived at `arrived`, when the clock stood at `due`. Gives where they go, or nothing while
  // they wait for the stream to catch up.
  Placements deliver(std::span<const std::int16_t> samples, Clock::time_point arrived, std::uint64_t due);
  // Moments of the stream that have no samples (a queue's bound discarded them).
  void skip(std::size_t count);
  // Samples that have waited their while, to learn the stream's place or to catch up, are placed; with
  // `at_once`, all that wait are placed now, as a catch-up if they caught up.
  Placements settle(Clock::time_point now, bool at_once);

 private:
  Placements place_learned();
  // How many of `count` samples from `position`, delivered when the clock stood at `due`, give way.
  std::size_t ahead_of_clock(std::uint64_t position, std::size_t count, std::uint64_t due) const;
  void place(Placements& out, std::uint64_t position, std::span<const std::int16_t> samples,
             std::uint64_t due);
  Placements place_waiting(bool caught_up);
  bool caught_up(std::size_t count, std::uint64_t due) const;

  Rules rules_;
  std::uint64_t latency_ = 0, floor_ = 0;
  std::optional<std::uint64_t> cursor_;
  // A new stream's samples while its place is learned, since when, and each delivery's size and clock.
  struct Delivery {
    std::size_t count;
    std::uint64_t due;
  };
  std::vector<std::int16_t> learning_;
  std::vector<Delivery> deliveries_;
  Clock::time_point learning_since_{};
  // Samples behind the clock that wait to catch up, since when, the clock at their first and their latest
  // arrival, and how many came first.
  std::vector<std::int16_t> waiting_;
  Clock::time_point waiting_since_{};
  std::uint64_t waiting_first_due_ = 0, waiting_due_ = 0;
  std::size_t waiting_first_count_ = 0;
  std::vector<std::int16_t> placed_;
};

}  // namespace quellary::recording
