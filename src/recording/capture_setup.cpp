/*
 * Turns an audio session into a started capture stream in fixed steps: choose an endpoint,
 * activate its client and check the mix format, initialise, then get the capture client and start.
 * A failing step ends the chain with its text from the caller's SetupTexts put before the audio
 * layer's description, so one path serves captures with different wording. open_capture_client and
 * open_loopback_capture run the whole chain, while the microphone thread calls the steps singly to
 * create its WAV file between initialising and starting.
 */
#include "recording/capture_setup.h"

#include <cstdio>

#include "recording/capture_log.h"
#include "recording/sample_reduction.h"

namespace quellary::recording {

using platform::audio::AudioSession;
using platform::audio::Endpoint;
using platform::audio::Flow;

// The values are matched to the SetupTexts fields by position, and all but the last are plain
// strings: two swapped lines would still compile and mislabel failures.
const SetupTexts kMicSetupTexts{"Failed to get device collection: ",
                                "Failed to get default capture device: ",
                                "Failed to get default capture device: ",
                                "Failed to create audio client: ",
                                "Failed to get mix format: ",
                                "Failed to initialize client: ",
                                "Failed to get capture client: ",
                                "Failed to start stream: ",
                                true};

const SetupTexts kMixSetupTexts{"device collection: ",
                                "no default capture device: ",
                                "no capture device: ",
                                "audio client: ",
                                "mix format: ",
                                "init client: ",
                                "capture client: ",
                                "start stream: ",
                                false};

const SetupTexts kLoopbackSetupTexts{"",
                                     "Failed to get default render device: ",
                                     "Failed to get default render device: ",
                                     "Failed to create audio client: ",
                                     "Failed to get mix format: ",
                                     "Failed to initialize client: ",
                                     "Failed to get capture client: ",
                                     "Failed to start stream: ",
                                     false};

namespace {

fw::Error with_text(const char* text, const std::string& description) {
  return fw::make_error(std::string(text) + description);
}

fw::Result<std::unique_ptr<Endpoint>> default_capture(AudioSession& session, const char* text) {
  auto endpoint = session.default_endpoint(Flow::capture);
  if (!endpoint) return with_text(text, endpoint.error());
  return std::move(*endpoint);
}

// Samples are read as packed floats, so a frame must be exactly four bytes per channel: stereo
// needs a block_align of 8, and a padded frame is refused.
bool readable_as_floats(const platform::audio::MixFormat& f) {
  return f.sample_type == platform::audio::SampleType::float32 && f.channels > 0 &&
         f.block_align == f.channels * sizeof(float);
}

}  // namespace

fw::Result<std::unique_ptr<Endpoint>> select_capture_endpoint(AudioSession& session, const std::string& id,
                                                              const SetupTexts& texts) {
  if (id.empty()) return default_capture(session, texts.no_default_device);
  auto list = session.active_capture_endpoints();
  if (!list) return with_text(texts.device_collection, list.error());
  // When the count could not be read, the not-found line is skipped too, as the id was never
  // looked for.
  if (!list->count_failed) {
    for (auto& item : list->items) {
      // An entry that failed to load, or whose id cannot be read, is passed over, so one bad
      // device does not hide the wanted one behind it.
      if (!item) continue;
      auto item_id = (*item)->id();
      if (item_id && *item_id == id) return std::move(*item);
    }
    if (texts.announce_fallback) log_line("Device ID '" + id + "' not found, using default microphone");
  }
  // A missing named device is no failure by itself; only a missing default is. kMixSetupTexts
  // words that as "no capture device: ", against "no default capture device: " for an empty id.
  return default_capture(session, texts.no_fallback_device);
}

fw::Result<CaptureClient> activate_capture_client(Endpoint& endpoint, const SetupTexts& texts) {
  auto client = endpoint.activate();
  if (!client) return with_text(texts.audio_client, client.error());
  auto format = (*client)->mix_format();
  if (!format) return with_text(texts.mix_format, format.error());
  if (!readable_as_floats(*format))
    return with_text(texts.mix_format, "unsupported sample format, 32-bit float frames are needed (" +
                                           format->description + ")");
  return CaptureClient{std::move(*client), std::move(*format)};
}

fw::Status initialize_capture_client(CaptureClient& capture, bool loopback, const SetupTexts& texts) {
  if (auto ok = capture.client->initialize(loopback); !ok) return with_text(texts.init_client, ok.error());
  return {};
}

fw::Status start_capture_client(CaptureClient& capture, const SetupTexts& texts) {
  if (auto ok = capture.client->open_capture(); !ok) return with_text(texts.capture_client, ok.error());
  if (auto ok = capture.client->start(); !ok) return with_text(texts.start_stream, ok.error());
  return {};
}

// If a later step fails, the client is destroyed with `capture` on return, so the caller gets
// either a started stream or an error.
fw::Result<CaptureClient> set_up_capture_client(Endpoint& endpoint, bool loopback, const SetupTexts& texts) {
  auto capture = activate_capture_client(endpoint, texts);
  if (!capture) return capture;
  if (auto ok = initialize_capture_client(*capture, loopback, texts); !ok) return fw::make_error(ok.error());
  if (auto ok = start_capture_client(*capture, texts); !ok) return fw::make_error(ok.error());
  return capture;
}

fw::Result<CaptureClient> open_capture_client(AudioSession& session, const std::string& id,
                                              const SetupTexts& texts) {
  auto endpoint = select_capture_endpoint(session, id, texts);
  if (!endpoint) return fw::make_error(endpoint.error());
  return set_up_capture_client(**endpoint, false, texts);
}

fw::Result<LoopbackCapture> open_loopback_capture(AudioSession& session) {
  const auto& texts = kLoopbackSetupTexts;
  auto endpoint = session.default_endpoint(Flow::render);
  if (!endpoint) return with_text(texts.no_default_device, endpoint.error());
  // An unreadable id does not fail the capture; the field is just left empty.
  auto id = (*endpoint)->id();
  auto capture = set_up_capture_client(**endpoint, true, texts);
  if (!capture) return fw::make_error(capture.error());
  // Only the client is moved out, so the format is still intact for the remaining fields and the
  // log line.
  LoopbackCapture loopback{std::move(capture->client), id ? *id : std::string(), capture->format.block_align,
                           capture->format.channels, downsample_ratio(capture->format.sample_rate)};
  log_line(
      device_line("System audio: device ", capture->format.sample_rate, loopback.channels, loopback.ratio));
  return loopback;
}

std::string device_line(const char* prefix, std::uint32_t rate, unsigned channels, double ratio) {
  char text[128];
  // snprintf cuts the line at 127 characters, so an overlong prefix costs the end of the text and
  // cannot overrun the buffer.
  std::snprintf(text, sizeof text, "%s%uHz %uch, downsample ratio %.2f", prefix, rate, channels, ratio);
  return text;
}

}  // namespace quellary::recording
