#include "recording/silence_fill.h"

#include <algorithm>

#include "recording/sample_reduction.h"

namespace quellary::recording {
namespace {

using namespace std::chrono_literals;

// The file may lag by this much beyond the latency before anything is filled (200 ms).
constexpr std::uint64_t kLagAllowance = 3200;
// How long a file beyond the allowance waits for a held-up server to deliver. Enough for the pauses of a
// busy machine's sound server; a longer one is a gap.
constexpr auto kCatchUpWait = 400ms;
// The most silence written in one turn (1 s), so a long gap is closed over several turns.
constexpr std::uint64_t kLargestFill = 16000;
// Microphone samples that must have piled up, on two turns in a row, before they count as the server
// delivering (50 ms): one turn alone may have seen the microphone's share of a late delivery before the
// system audio's.
constexpr std::size_t kMicAhead = 800;

}  // namespace

SilenceFill::SilenceFill(Clock::time_point start) : caught_up_at_(start) {}

void SilenceFill::set_latency(Clock::duration latency) {
  latency_ = latency;
  const double samples = std::chrono::duration<double>(latency).count() * kOutputRate;
  latency_samples_ = samples > 0 ? static_cast<std::uint64_t>(samples) : 0;
  awaiting_first_delivery_ = true;
}

std::uint64_t SilenceFill::first_delivery(std::uint64_t expected, std::uint64_t written) {
  awaiting_first_delivery_ = false;
  const std::uint64_t behind = expected > written ? expected - written : 0;
  return behind > latency_samples_ ? behind - latency_samples_ : 0;
}

void SilenceFill::delivered(std::optional<std::size_t> mic_queued) {
  in_gap_ = false;
  mic_at_delivery_ = mic_queued.value_or(0);
  mic_ahead_seen_ = false;
}

std::uint64_t SilenceFill::due(Clock::time_point now, std::uint64_t expected, std::uint64_t written,
                               std::optional<std::size_t> mic_queued) {
  // What the latency does not explain.
  const std::uint64_t behind = expected > written ? expected - written : 0;
  const std::uint64_t missing = behind > latency_samples_ ? behind - latency_samples_ : 0;

  std::uint64_t fill = 0;
  if (missing <= kLagAllowance) {
    caught_up_at_ = now;
  } else if (in_gap_ || now - caught_up_at_ > kCatchUpWait) {
    fill = missing;
  }
  if (mic_queued) {
    const std::size_t mic_ahead = *mic_queued > mic_at_delivery_ ? *mic_queued - mic_at_delivery_ : 0;
    const bool ahead = mic_ahead >= kMicAhead;
    const bool server_delivers = in_gap_ || (ahead && mic_ahead_seen_);
    mic_ahead_seen_ = ahead;
    if (server_delivers) fill = std::max<std::uint64_t>(fill, std::min<std::uint64_t>(missing, mic_ahead));
  }
  fill = std::min(fill, kLargestFill);
  if (fill > 0) in_gap_ = true;
  return fill;
}

std::uint64_t SilenceFill::due_at_end(std::uint64_t expected, std::uint64_t written) const {
  const std::uint64_t behind = expected > written ? expected - written : 0;
  return behind > kLagAllowance ? std::min(behind, kLargestFill) : 0;
}

}  // namespace quellary::recording
