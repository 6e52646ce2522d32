#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/result.h"
#include "platform/audio/audio_backend.h"

// Choosing and opening an endpoint for shared-mode polled capture: what the three capture threads share.
namespace quellary::recording {

// The fixed texts that a capture's set-up failures begin with; the audio layer's description follows.
struct SetupTexts {
  const char* device_collection;
  const char* no_default_device;   // an empty id and no default endpoint
  const char* no_fallback_device;  // an id that matched nothing, and no default endpoint
  const char* audio_client;
  const char* mix_format;
  const char* init_client;
  const char* capture_client;
  const char* start_stream;
  bool announce_fallback;  // print the not-found line before taking the default
};

extern const SetupTexts kMicSetupTexts;
extern const SetupTexts kMixSetupTexts;
extern const SetupTexts kLoopbackSetupTexts;

// The endpoint of `id`, compared byte for byte; the default capture endpoint for an empty id, for an id that
// matches no active endpoint, and when the list's length cannot be read.
fw::Result<std::unique_ptr<platform::audio::Endpoint>> select_capture_endpoint(
    platform::audio::AudioSession& session, const std::string& id, const SetupTexts& texts);

struct CaptureClient {
  std::unique_ptr<platform::audio::AudioClient> client;
  platform::audio::MixFormat format;
};

// Activates the audio client and reads its mix format. A format the captures cannot read (anything but
// interleaved 32-bit floats, or no channels) fails here with the mix-format text.
fw::Result<CaptureClient> activate_capture_client(platform::audio::Endpoint& endpoint,
                                                  const SetupTexts& texts);
fw::Status initialize_capture_client(CaptureClient& capture, bool loopback, const SetupTexts& texts);
// Gets the capture client and starts the stream.
fw::Status start_capture_client(CaptureClient& capture, const SetupTexts& texts);
// All four steps in their order.
fw::Result<CaptureClient> set_up_capture_client(platform::audio::Endpoint& endpoint, bool loopback,
                                                const SetupTexts& texts);

// The endpoint of `id` chosen as select_capture_endpoint does, then set up and started.
fw::Result<CaptureClient> open_capture_client(platform::audio::AudioSession& session, const std::string& id,
                                              const SetupTexts& texts);

// The system audio's capture: the default render endpoint in loopback, started.
struct LoopbackCapture {
  std::unique_ptr<platform::audio::AudioClient> client;
  std::string endpoint_id;  // empty when it could not be read
  std::uint32_t bytes_per_frame = 0;
  std::uint16_t channels = 0;
  double ratio = 0.0;
};

// Opens and starts it, and prints the device line.
fw::Result<LoopbackCapture> open_loopback_capture(platform::audio::AudioSession& session);

// "<prefix>48000Hz 2ch, downsample ratio 3.00": the device line of a started capture.
std::string device_line(const char* prefix, std::uint32_t rate, unsigned channels, double ratio);

}  // namespace quellary::recording
