#include "recording/mix_queue.h"

#include <algorithm>

namespace quellary::recording {
namespace {

// The most discarded samples kept in step (1 s): as much as the loopback stream itself holds back, so a
// loopback thread that was held up longer than that takes up the microphone where it is now. Owed samples
// have the same bound, so a microphone late by more than that is taken up where it is then.
constexpr std::size_t kMostDiscardedInStep = 16000;

}  // namespace

MixQueue::MixQueue() : ring_(kMixQueueBound) {}

void MixQueue::append(std::span<const std::int16_t> samples) {
  if (samples.empty()) return;
  std::lock_guard lock(mutex_);
  delivering_ = true;
  // What the loopback side already gave silence for: its moments are written.
  const std::size_t late = std::min(owed_, samples.size());
  owed_ -= late;
  samples = samples.subspan(late);
  if (samples.empty()) return;
  // Only the newest kMixQueueBound samples can survive, so older ones of a large batch are never stored.
  if (samples.size() >= kMixQueueBound) {
    discarded_ = std::min(discarded_ + size_ + (samples.size() - kMixQueueBound), kMostDiscardedInStep);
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
    discarded_ = std::min(discarded_ + (size_ - kMixQueueBound), kMostDiscardedInStep);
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
  pop_locked(out);
}

void MixQueue::take_into(std::span<std::int16_t> out) {
  std::lock_guard lock(mutex_);
  take_locked(out);
}

void MixQueue::take_into_owing_late(std::span<std::int16_t> out) {
  std::lock_guard lock(mutex_);
  const std::size_t had = discarded_ + size_;
  take_locked(out);
  if (delivering_ && out.size() > had) owed_ = std::min(owed_ + (out.size() - had), kMostDiscardedInStep);
}

void MixQueue::begin_stream() {
  std::lock_guard lock(mutex_);
  owed_ = 0;
  delivering_ = false;
}

void MixQueue::take_locked(std::span<std::int16_t> out) {
  const std::size_t skipped = std::min(out.size(), discarded_);
  std::fill_n(out.begin(), skipped, std::int16_t{0});
  discarded_ -= skipped;
  pop_locked(out.subspan(skipped));
}

std::size_t MixQueue::in_step() const {
  std::lock_guard lock(mutex_);
  return discarded_ + size_;
}

void MixQueue::pop_locked(std::span<std::int16_t> out) {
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
  head_ = size_ = discarded_ = owed_ = 0;
  delivering_ = false;
}

std::size_t MixQueue::size() const {
  std::lock_guard lock(mutex_);
  return size_;
}

}  // namespace quellary::recording
