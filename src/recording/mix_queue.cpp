#include "recording/mix_queue.h"

#include <algorithm>
#include <utility>

namespace quellary::recording {

MixQueue::MixQueue() : ring_(kMixQueueBound) {}

void MixQueue::append(std::span<const std::int16_t> samples, platform::audio::Clock::time_point arrived) {
  if (samples.empty()) return;
  std::lock_guard lock(mutex_);
  MicBatch batch{0, samples.size(), arrived, std::exchange(next_stream_latency_, std::nullopt)};
  // Only the newest kMixQueueBound samples can survive, so older ones of a large batch are never stored.
  if (samples.size() > kMixQueueBound) {
    batch.skipped = samples.size() - kMixQueueBound;
    samples = samples.last(kMixQueueBound);
    batch.samples = samples.size();
  }
  if (size_ + samples.size() > kMixQueueBound) discard_oldest(size_ + samples.size() - kMixQueueBound);
  if (batches_.empty()) batch.skipped += std::exchange(discarded_, 0);
  // Behind the newest sample, in at most two runs around the ring's end.
  std::size_t at = (head_ + size_) % kMixQueueBound;
  while (!samples.empty()) {
    const std::size_t run = std::min(samples.size(), kMixQueueBound - at);
    std::copy_n(samples.begin(), run, ring_.begin() + static_cast<std::ptrdiff_t>(at));
    samples = samples.subspan(run);
    size_ += run;
    at = (at + run) % kMixQueueBound;
  }
  batches_.push_back(batch);
}

void MixQueue::discard_oldest(std::size_t n) {
  head_ = (head_ + n) % kMixQueueBound;
  size_ -= n;
  while (n > 0) {
    auto& front = batches_.front();
    const std::size_t taken = std::min(n, front.samples);
    front.samples -= taken;
    front.skipped += taken;
    n -= taken;
    if (front.samples > 0) break;
    // A batch gone whole hands its place, and the start of its stream, to the next.
    const MicBatch gone = front;
    batches_.pop_front();
    if (batches_.empty()) {
      discarded_ += gone.skipped;
      if (!next_stream_latency_) next_stream_latency_ = gone.stream_latency;
    } else {
      batches_.front().skipped += gone.skipped;
      if (!batches_.front().stream_latency) batches_.front().stream_latency = gone.stream_latency;
    }
  }
}

void MixQueue::begin_stream(platform::audio::Clock::duration latency) {
  std::lock_guard lock(mutex_);
  next_stream_latency_ = latency;
  // A new stream owes no place to what an older one left.
  discarded_ = 0;
}

void MixQueue::take_all(MicTake& into) {
  into.samples.clear();
  into.batches.clear();
  std::lock_guard lock(mutex_);
  into.samples.resize(size_);
  const std::size_t run = std::min(size_, kMixQueueBound - head_);
  std::copy_n(ring_.begin() + static_cast<std::ptrdiff_t>(head_), run, into.samples.begin());
  std::copy_n(ring_.begin(), size_ - run, into.samples.begin() + static_cast<std::ptrdiff_t>(run));
  into.batches.assign(batches_.begin(), batches_.end());
  head_ = size_ = 0;
  batches_.clear();
}

void MixQueue::clear() {
  std::lock_guard lock(mutex_);
  // The samples thrown away stand for moments without the microphone, as those the bound discards do.
  if (size_ > 0) discard_oldest(size_);
  head_ = 0;
}

std::size_t MixQueue::size() const {
  std::lock_guard lock(mutex_);
  return size_;
}

}  // namespace quellary::recording
