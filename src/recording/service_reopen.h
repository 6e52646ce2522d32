#pragma once

#include <optional>
#include <string>

#include "platform/audio/audio_backend.h"
#include "platform/audio/clock.h"
#include "recording/capture_setup.h"

namespace quellary::recording {

// Opens a microphone's capture again once the audio service that its stream was opened on has gone away (a
// sound server restarted during an update): the stream of a lost service never delivers again, while a new
// one on the same endpoint does once the service is back. A removed device is not reopened.
class LostServiceReopen {
 public:
  explicit LostServiceReopen(platform::audio::Clock& clock);

  // Called after a packet call of `client` failed. Gives the endpoint of `id` set up anew when the client's
  // service is lost and an attempt is due (at most one every 500 ms); a failed attempt prints `failed_text`
  // and the set-up's error.
  std::optional<CaptureClient> after_failure(const platform::audio::AudioClient& client,
                                             platform::audio::AudioSession& session, const std::string& id,
                                             const SetupTexts& texts, const char* failed_text);

 private:
  platform::audio::Clock& clock_;
  std::optional<platform::audio::Clock::time_point> last_attempt_;
};

}  // namespace quellary::recording
