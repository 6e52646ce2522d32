#include "recording/mix_queue.h"

#include <algorithm>

namespace quellary::recording {

void MixQueue::append(std::span<const std::int16_t> samples) {
  if (samples.empty()) return;
  std::lock_guard lock(mutex_);
  // Only the newest kMixQueueBound samples can survive, so older ones of a large batch are never stored.
  if (samples.size() >= kMixQueueBound) {
    samples_.clear();
    samples = samples.last(kMixQueueBound);
  }
  samples_.insert(samples_.end(), samples.begin(), samples.end());
  if (samples_.size() > kMixQueueBound) {
    samples_.erase(samples_.begin(),
                   samples_.begin() + static_cast<std::ptrdiff_t>(samples_.size() - kMixQueueBound));
  }
}

std::int16_t MixQueue::pop() {
  std::lock_guard lock(mutex_);
  if (samples_.empty()) return 0;
  auto sample = samples_.front();
  samples_.pop_front();
  return sample;
}

void MixQueue::pop_into(std::span<std::int16_t> out) {
  std::lock_guard lock(mutex_);
  const std::size_t taken = std::min(out.size(), samples_.size());
  std::copy_n(samples_.begin(), taken, out.begin());
  samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(taken));
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(taken), out.end(), std::int16_t{0});
}

void MixQueue::clear() {
  std::lock_guard lock(mutex_);
  samples_.clear();
}

std::size_t MixQueue::size() const {
  std::lock_guard lock(mutex_);
  return samples_.size();
}

}  // namespace quellary::recording
