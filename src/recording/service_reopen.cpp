/*
 * Decides after a failed packet call whether to open the capture again, and tries it at once; the
 * time of the last attempt, kept between calls, spaces the tries.
 */
#include "recording/service_reopen.h"

#include "recording/capture_log.h"

namespace quellary::recording {
namespace {

using namespace std::chrono_literals;

// As the system capture's reopen: a service that is starting again is not asked more often.
constexpr auto kReopenInterval = 500ms;

}  // namespace

LostServiceReopen::LostServiceReopen(platform::audio::Clock& clock) : clock_(clock) {}

std::optional<CaptureClient> LostServiceReopen::after_failure(const platform::audio::AudioClient& client,
                                                              platform::audio::AudioSession& session,
                                                              const std::string& id, const SetupTexts& texts,
                                                              const char* failed_text) {
  // Checked first, so that other failures use up no attempt.
  if (!client.service_lost()) return std::nullopt;
  const auto now = clock_.now();
  if (last_attempt_ && now - *last_attempt_ < kReopenInterval) return std::nullopt;
  // Set before the opening, so a failed attempt counts too: after one at 0 ms, a call at 499 ms
  // gives nothing and one at 500 ms tries again.
  last_attempt_ = now;
  auto capture = open_capture_client(session, id, texts);
  if (!capture) {
    log_error_line(failed_text + capture.error());
    return std::nullopt;
  }
  return std::move(*capture);
}

}  // namespace quellary::recording
