#include "recording/stream_placement.h"

#include <algorithm>

namespace quellary::recording {

void StreamPlacement::begin(std::uint64_t latency) {
  latency_ = latency;
  cursor_.reset();
  waiting_.clear();
}

bool StreamPlacement::caught_up(std::size_t count, std::uint64_t due) const {
  const std::uint64_t reached = *cursor_ + count + latency_ + rules_.behind_allowance;
  return reached >= due;
}

std::optional<StreamPlacement::Placed> StreamPlacement::deliver(std::span<const std::int16_t> samples,
                                                                Clock::time_point arrived,
                                                                std::uint64_t due) {
  if (samples.empty() || !cursor_) return std::nullopt;
  if (waiting_.empty()) {
    if (caught_up(samples.size(), due)) return place(*cursor_, samples, due);
    waiting_since_ = arrived;
  }
  waiting_.insert(waiting_.end(), samples.begin(), samples.end());
  waiting_due_ = due;
  if (caught_up(waiting_.size(), due)) return place_waiting(true);
  if (arrived - waiting_since_ >= rules_.catch_up_wait) return place_waiting(false);
  return std::nullopt;
}

void StreamPlacement::skip(std::size_t count) {
  if (!cursor_ || count == 0) return;
  if (waiting_.empty()) {
    *cursor_ += count;
  } else {
    waiting_.insert(waiting_.end(), count, std::int16_t{0});
  }
}

std::optional<StreamPlacement::Placed> StreamPlacement::settle(Clock::time_point now, bool at_once) {
  if (waiting_.empty()) return std::nullopt;
  if (!at_once && now - waiting_since_ < rules_.catch_up_wait) return std::nullopt;
  return place_waiting(caught_up(waiting_.size(), waiting_due_));
}

std::optional<StreamPlacement::Placed> StreamPlacement::place_waiting(bool caught_up) {
  placed_.swap(waiting_);
  waiting_.clear();
  std::uint64_t position = *cursor_;
  // Not a late delivery: the stream missed the moments before its arrival, and its samples end there.
  if (!caught_up) {
    const std::uint64_t arrived = arrival(waiting_due_);
    if (arrived > position + placed_.size()) position = arrived - placed_.size();
  }
  return place(position, placed_, waiting_due_);
}

std::optional<StreamPlacement::Placed> StreamPlacement::place(std::uint64_t position,
                                                              std::span<const std::int16_t> samples,
                                                              std::uint64_t due) {
  // Samples beyond the moment of their arrival would push every later one back: the oldest give way.
  const std::uint64_t limit = due + rules_.ahead_allowance;
  if (position + samples.size() > limit) {
    const std::uint64_t over = position + samples.size() - limit;
    samples = samples.last(samples.size() -
                           static_cast<std::size_t>(std::min<std::uint64_t>(over, samples.size())));
  }
  cursor_ = position + samples.size();
  if (samples.empty()) return std::nullopt;
  return Placed{position, samples};
}

}  // namespace quellary::recording
