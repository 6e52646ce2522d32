#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace quellary::recording {

// A recording's pauses on the wall clock, counted in samples since its start. A stream's samples keep their
// moments on the wall clock whenever they arrive (a held-up sound server delivers what it captured before a
// pause after the pause began): those captured while paused are left out, and the others go to the
// recording's own time, which stands still while it is paused.
class PauseTimeline {
 public:
  void pause(std::uint64_t at) {
    if (paused()) return;
    if (!pauses_.empty()) at = std::max(at, pauses_.back().to);
    pauses_.push_back({at, kOpen});
  }
  void resume(std::uint64_t at) {
    if (!paused()) return;
    pauses_.back().to = std::max(at, pauses_.back().from);
  }
  bool paused() const { return !pauses_.empty() && pauses_.back().to == kOpen; }

  // Where the moment `at` of the wall clock stands in the recording: less every paused moment before it. A
  // moment inside a pause stands where the pause began.
  std::uint64_t recording(std::uint64_t at) const {
    std::uint64_t paused_before = 0;
    for (const auto& p : pauses_) {
      if (at < p.from) break;
      if (at < p.to) return p.from - paused_before;
      paused_before += p.to - p.from;
    }
    return at - paused_before;
  }

  // Calls `out(position, offset, count)` for each part of the moments [at, at + count) outside the pauses,
  // in order: `position` in the recording, `offset` from `at`.
  template <class Out>
  void unpaused(std::uint64_t at, std::size_t count, Out&& out) const {
    const std::uint64_t end = at + count;
    std::uint64_t paused_before = 0, from = at;
    for (const auto& p : pauses_) {
      if (from >= end) return;
      if (p.to <= from) {
        paused_before += p.to - p.from;
        continue;
      }
      if (p.from >= end) break;
      if (p.from > from)
        out(from - paused_before, static_cast<std::size_t>(from - at),
            static_cast<std::size_t>(p.from - from));
      if (p.to == kOpen) return;
      paused_before += p.to - p.from;
      from = std::max(from, p.to);
    }
    if (from < end)
      out(from - paused_before, static_cast<std::size_t>(from - at), static_cast<std::size_t>(end - from));
  }

 private:
  static constexpr std::uint64_t kOpen = std::numeric_limits<std::uint64_t>::max();
  struct Pause {
    std::uint64_t from, to;
  };
  std::vector<Pause> pauses_;
};

}  // namespace quellary::recording
