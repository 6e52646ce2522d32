#include "recording/recording_tail.h"

#include <algorithm>

#include "recording/sample_reduction.h"

namespace quellary::recording {

RecordingTail::RecordingTail(WavWriter& writer)
    : writer_(writer), system_(kCapacity, 0), microphone_(kCapacity, 0) {}

fw::Status RecordingTail::put(Side side, std::uint64_t position, std::span<const std::int16_t> samples) {
  const std::uint64_t from = std::max(position, base_);
  const std::uint64_t to = std::min(position + samples.size(), base_ + kCapacity);
  if (from >= to) return {};
  auto& ring = side_of(side);
  for (std::uint64_t p = from; p < to; ++p) ring[slot(p)] = samples[static_cast<std::size_t>(p - position)];
  if (from >= end_) return {};
  const auto count = static_cast<std::size_t>(std::min(to, end_) - from);
  sums(from, count);
  return writer_.rewrite_samples(from, sums_);
}

fw::Status RecordingTail::commit_to(std::uint64_t position) {
  while (end_ < position) {
    // The moments ahead of the file's end stay within the rings as the kept ones behind it move on.
    const auto count = static_cast<std::size_t>(std::min(position - end_, kAhead));
    sums(end_, count);
    std::size_t accepted = 0;
    auto written = writer_.write_samples(sums_, accepted);
    end_ += accepted;
    if (end_ > kRevisable) forget_before(std::max(base_, end_ - kRevisable));
    if (!written) return written;
  }
  return {};
}

void RecordingTail::sums(std::uint64_t from, std::size_t count) {
  sums_.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t s = slot(from + i);
    sums_[i] = mix_samples(system_[s], microphone_[s]);
  }
}

void RecordingTail::forget_before(std::uint64_t position) {
  // Their slots are the moments a whole ring later, which nothing has reached yet.
  for (; base_ < position; ++base_) {
    const std::size_t s = slot(base_);
    system_[s] = microphone_[s] = 0;
  }
}

}  // namespace quellary::recording
