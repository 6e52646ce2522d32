#include "recording/mix_queue.h"

#include <algorithm>

namespace quellary::recording {

MixQueue::MixQueue() : ring_(kMixQueueBound) {}

void MixQueue::append(std::span<const std::int16_t> samples) {
  if (samples.empty()) return;
  std::lock_guard lock(mutex_);
  // Only the newest kMixQueueBound samples can survive, so older ones of a large batch are never stored.
  if (samples.size() >= kMixQueueBound) {
    head_ = size_ = 0;
    samples = samples.last(kMixQueueBound);
  }
  // Behind the newest sample, in at most two runs around the ring's end.
  std::size_t at = (head_ + size_) % kMixQueueBound;
  while (!samples.empty()) {
    const std::size_t run = std::min(samples.size(), kMixQueueBound - at);
    std::copy_n(samples.begin(), run, ring_.begin() + static_cast<std::ptrdiff_t>(at));
    samples = samples.subspan(run);
    size_ += run;
    at = (at + run) % kMixQueueBound;
  }
  // The oldest give way to what overwrote them.
  if (size_ > kMixQueueBound) {
    head_ = (head_ + size_ - kMixQueueBound) % kMixQueueBound;
    size_ = kMixQueueBound;
  }
}

std::int16_t MixQueue::pop() {
  std::lock_guard lock(mutex_);
  if (size_ == 0) return 0;
  const auto sample = ring_[head_];
  head_ = (head_ + 1) % kMixQueueBound;
  --size_;
  return sample;
}

void MixQueue::pop_into(std::span<std::int16_t> out) {
  std::lock_guard lock(mutex_);
  const std::size_t taken = std::min(out.size(), size_);
  std::size_t done = 0;
  while (done < taken) {
    const std::size_t run = std::min(taken - done, kMixQueueBound - head_);
    std::copy_n(ring_.begin() + static_cast<std::ptrdiff_t>(head_), run,
                out.begin() + static_cast<std::ptrdiff_t>(done));
    done += run;
    head_ = (head_ + run) % kMixQueueBound;
  }
  size_ -= taken;
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(taken), out.end(), std::int16_t{0});
}

void MixQueue::clear() {
  std::lock_guard lock(mutex_);
  head_ = size_ = 0;
}

std::size_t MixQueue::size() const {
  std::lock_guard lock(mutex_);
  return size_;
}

}  // namespace quellary::recording
