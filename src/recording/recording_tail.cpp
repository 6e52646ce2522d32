/*
 * Adds two sides, sample by sample, through a pair of rings that cover the moments from base_ up
 * to base_ + kCapacity. put stores samples and rewrites those moments already in the file, while
 * commit_to appends sums, moves end_ on and then drops moments too old to revise. After each
 * commit step end_ is at most kRevisable past base_.
 */
#include "recording/recording_tail.h"

#include <algorithm>

#include "recording/sample_reduction.h"

namespace quellary::recording {

RecordingTail::RecordingTail(WavWriter& writer)
    : writer_(writer), system_(kCapacity, 0), microphone_(kCapacity, 0) {}

fw::Status RecordingTail::put(Side side, std::uint64_t position, std::span<const std::int16_t> samples) {
  // Clips to the window: with base_ 1000, 300 samples at position 900 lose their first 100 and
  // fill 1000 to 1199.
  const std::uint64_t from = std::max(position, base_);
  const std::uint64_t to = std::min(position + samples.size(), base_ + kCapacity);
  if (from >= to) return {};
  auto& ring = side_of(side);
  const auto given = samples.subspan(static_cast<std::size_t>(from - position));
  in_runs(from, static_cast<std::size_t>(to - from),
          [&](std::size_t at, std::size_t offset, std::size_t count) {
            std::copy_n(given.begin() + static_cast<std::ptrdiff_t>(offset), count,
                        ring.begin() + static_cast<std::ptrdiff_t>(at));
          });
  // Moments from end_ on are only stored here; commit_to writes them later.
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
    // Counts what the writer took even when it failed, so end_ still matches the file.
    end_ += accepted;
    if (end_ > kRevisable) forget_before(std::max(base_, end_ - kRevisable));
    if (!written) return written;
  }
  return {};
}

void RecordingTail::sums(std::uint64_t from, std::size_t count) {
  sums_.resize(count);
  in_runs(from, count, [&](std::size_t at, std::size_t offset, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) sums_[offset + i] = mix_samples(system_[at + i], microphone_[at + i]);
  });
}

// Without the zeroing, old samples would be summed into the moments that reuse their slots.
void RecordingTail::forget_before(std::uint64_t position) {
  if (position <= base_) return;
  // Their slots are the moments a whole ring later, which nothing has reached yet.
  in_runs(base_, static_cast<std::size_t>(position - base_), [&](std::size_t at, std::size_t, std::size_t n) {
    std::fill_n(system_.begin() + static_cast<std::ptrdiff_t>(at), n, std::int16_t{0});
    std::fill_n(microphone_.begin() + static_cast<std::ptrdiff_t>(at), n, std::int16_t{0});
  });
  base_ = position;
}

}  // namespace quellary::recording
