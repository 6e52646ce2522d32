#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "framework/result.h"
#include "recording/wav_writer.h"

namespace quellary::recording {

// The end of a system recording that late samples may still reach, over the file it is written to.
//
// Each moment of the recording is the sum of the system audio's sample and the microphone's, either of which
// may come after the other, or after the moment was written with silence for it: a sound server that was held
// up delivers late what it captured. The last seconds of both sides are kept, so that a late sample is added
// to its moment and the moment written again in place. Moments from the file's end on wait until the
// recording commits them; a moment that neither side has reached is silence.
class RecordingTail {
 public:
  enum class Side { system, microphone };

  // How far back from the file's end a late sample is still put in its place: as much as a stream's buffer
  // holds, and the while a stream is given to catch up.
  static constexpr std::uint64_t kRevisable = 16000 * 12;
  // How far ahead of the file's end samples may wait: the rest of the rings, over four seconds.
  static constexpr std::uint64_t kCapacity = std::uint64_t{1} << 18;
  static constexpr std::uint64_t kAhead = kCapacity - kRevisable;

  explicit RecordingTail(WavWriter& writer);

  // Puts one side's samples at their moments from `position` on, writing again the moments the file holds
  // already. Samples too far back, or too far ahead, are left out.
  fw::Status put(Side side, std::uint64_t position, std::span<const std::int16_t> samples);
  // Writes the moments up to `position` to the end of the file.
  fw::Status commit_to(std::uint64_t position);

  // Moments in the file.
  std::uint64_t end() const { return end_; }

 private:
  static std::size_t slot(std::uint64_t position) {
    return static_cast<std::size_t>(position & (kCapacity - 1));
  }
  // Calls `run(slot, offset, count)` for the moments [from, from + count) in at most two runs of slots,
  // around the rings' end; `offset` counts from `from`.
  template <class Run>
  static void in_runs(std::uint64_t from, std::size_t count, Run&& run) {
    const std::size_t first = slot(from);
    const std::size_t head = std::min<std::size_t>(count, kCapacity - first);
    run(first, 0, head);
    if (head < count) run(0, head, count - head);
  }
  std::vector<std::int16_t>& side_of(Side side) { return side == Side::system ? system_ : microphone_; }
  void sums(std::uint64_t from, std::size_t count);
  void forget_before(std::uint64_t position);

  WavWriter& writer_;
  // Both sides' samples of the moments from `base_` on, in rings; a moment not reached is 0.
  std::vector<std::int16_t> system_, microphone_;
  std::uint64_t base_ = 0, end_ = 0;
  std::vector<std::int16_t> sums_;
};

}  // namespace quellary::recording
