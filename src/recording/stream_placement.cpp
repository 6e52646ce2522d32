#include "recording/stream_placement.h"

#include <algorithm>
#include <limits>

namespace quellary::recording {

namespace {

// How far beyond its latency a stream may stand ahead of the clock, for the clock's rounding.
constexpr std::uint64_t kAheadRounding = 16;

}  // namespace

void StreamPlacement::begin(std::uint64_t latency) {
  latency_ = latency;
  floor_ = cursor_.value_or(floor_);
  cursor_.reset();
  waiting_.clear();
  learning_.clear();
  deliveries_.clear();
}

std::size_t StreamPlacement::ahead_of_clock(std::uint64_t position, std::size_t count,
                                            std::uint64_t due) const {
  // Samples further ahead of the clock than the stream's latency would push every later one back: the
  // oldest give way, down to the latency, so that the clock's rounding does not cut again at once.
  if (position + count <= due + latency_ + kAheadRounding) return 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>(position + count - (due + latency_), count));
}

bool StreamPlacement::caught_up(std::size_t count, std::uint64_t due) const {
  return *cursor_ + count + latency_ + rules_.behind_allowance >= due;
}

StreamPlacement::Placements StreamPlacement::place_learned() {
  // Where the packet that came soonest puts the first sample, as its newest sample was captured when it
  // arrived; but no earlier than the first packet allows, which came at most the stream's latency after its
  // capture (a stream delivering faster than the clock comes sooner and sooner); nor before the recording's
  // start, nor before the last stream's end, as a stream captures nothing before it begins.
  const auto& front = deliveries_.front();
  const std::int64_t first = static_cast<std::int64_t>(front.due) - static_cast<std::int64_t>(front.count) -
                             static_cast<std::int64_t>(latency_);
  std::int64_t soonest = std::numeric_limits<std::int64_t>::max(), delivered = 0;
  for (const auto& d : deliveries_) {
    delivered += static_cast<std::int64_t>(d.count);
    soonest = std::min(soonest, static_cast<std::int64_t>(d.due) - delivered);
  }
  const std::int64_t from = std::max({soonest, first, static_cast<std::int64_t>(floor_)});
  // Each delivery as it would have been placed had the stream had its place from the first: the oldest of
  // one too far ahead of the clock give way, and the rest close up behind the one before.
  cursor_ = static_cast<std::uint64_t>(from);
  std::size_t read = 0, kept = 0;
  for (const auto& d : deliveries_) {
    const std::size_t over = ahead_of_clock(*cursor_, d.count, d.due);
    std::copy(learning_.begin() + static_cast<std::ptrdiff_t>(read + over),
              learning_.begin() + static_cast<std::ptrdiff_t>(read + d.count),
              learning_.begin() + static_cast<std::ptrdiff_t>(kept));
    read += d.count;
    kept += d.count - over;
    *cursor_ += d.count - over;
  }
  learning_.resize(kept);
  deliveries_.clear();
  Placements out;
  if (!learning_.empty()) out.runs[out.count++] = Placed{static_cast<std::uint64_t>(from), learning_};
  return out;
}

StreamPlacement::Placements StreamPlacement::deliver(std::span<const std::int16_t> samples,
                                                     Clock::time_point arrived, std::uint64_t due) {
  Placements out;
  if (samples.empty()) return out;
  if (!cursor_) {
    if (deliveries_.empty()) learning_since_ = arrived;
    learning_.insert(learning_.end(), samples.begin(), samples.end());
    deliveries_.push_back({samples.size(), due});
    if (arrived - learning_since_ < rules_.learn_for) return out;
    return place_learned();
  }
  if (waiting_.empty()) {
    if (caught_up(samples.size(), due)) {
      place(out, *cursor_, samples, due);
      return out;
    }
    waiting_since_ = arrived;
    waiting_first_due_ = due;
    waiting_first_count_ = samples.size();
  }
  waiting_.insert(waiting_.end(), samples.begin(), samples.end());
  waiting_due_ = due;
  if (caught_up(waiting_.size(), due)) return place_waiting(true);
  if (arrived - waiting_since_ >= rules_.catch_up_wait) return place_waiting(false);
  return out;
}

void StreamPlacement::skip(std::size_t count) {
  if (count == 0) return;
  if (!cursor_) {
    // Moments of a stream still learning its place: silence among its samples.
    if (deliveries_.empty()) return;
    learning_.insert(learning_.end(), count, std::int16_t{0});
    deliveries_.back().count += count;
    return;
  }
  if (waiting_.empty()) {
    *cursor_ += count;
  } else {
    waiting_.insert(waiting_.end(), count, std::int16_t{0});
  }
}

StreamPlacement::Placements StreamPlacement::settle(Clock::time_point now, bool at_once) {
  if (!cursor_) {
    if (deliveries_.empty() || (!at_once && now - learning_since_ < rules_.learn_for)) return {};
    return place_learned();
  }
  if (waiting_.empty()) return {};
  if (!at_once && now - waiting_since_ < rules_.catch_up_wait) return {};
  return place_waiting(caught_up(waiting_.size(), waiting_due_));
}

StreamPlacement::Placements StreamPlacement::place_waiting(bool caught_up) {
  placed_.swap(waiting_);
  waiting_.clear();
  Placements out;
  std::span<const std::int16_t> all(placed_);
  if (caught_up) {
    place(out, *cursor_, all, waiting_due_);
    return out;
  }
  // Since it fell behind, a stream that captures live delivers no more than the clock's pace, and first
  // what it captured while it came back: anything more came all at once, held back by its server, and is
  // the oldest of the moments it missed. It follows on; the rest ends at its arrival.
  const std::uint64_t first =
      waiting_first_count_ <= latency_ + rules_.behind_allowance ? waiting_first_count_ : 0;
  const std::uint64_t live_most = waiting_due_ - waiting_first_due_ + first;
  const std::size_t held = all.size() > live_most ? all.size() - static_cast<std::size_t>(live_most) : 0;
  place(out, *cursor_, all.first(held), waiting_due_);
  const auto live = all.subspan(held);
  place(out, std::max(*cursor_, waiting_due_ > live.size() ? waiting_due_ - live.size() : 0), live,
        waiting_due_);
  return out;
}

void StreamPlacement::place(Placements& out, std::uint64_t position, std::span<const std::int16_t> samples,
                            std::uint64_t due) {
  if (samples.empty()) return;
  samples = samples.subspan(ahead_of_clock(position, samples.size(), due));
  cursor_ = position + samples.size();
  if (!samples.empty()) out.runs[out.count++] = Placed{position, samples};
}

}  // namespace quellary::recording
