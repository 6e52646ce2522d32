#include "recording/mic_capture.h"

#include <algorithm>
#include <vector>

#include "recording/capture_log.h"
#include "recording/capture_setup.h"
#include "recording/packet_poll.h"
#include "recording/sample_reduction.h"
#include "recording/service_reopen.h"
#include "recording/wav_writer.h"

namespace quellary::recording {
namespace {

using namespace std::chrono_literals;
// After a failure to learn or read a packet: a device that keeps failing must not spin a core.
constexpr auto kIdleSleep = 10ms;
// The longest wait for a packet, which its arrival ends; a stop or a due flush is seen within it.
constexpr auto kLongestWait = 100ms;
// How long accepted samples may wait in the writer before they reach the file.
constexpr auto kFlushInterval = 500ms;
constexpr std::size_t kInitialBufferFrames = 1000;
// The longest the end of a recording waits for what was captured before the stop was seen.
constexpr auto kLongestDrain = 300ms;

}  // namespace

fw::Status run_mic_capture(const MicCaptureInputs& in) {
  auto& clock = *in.env.clock;
  auto session = in.env.backend->open_session();
  log_line("Starting microphone recording: " + in.wav_path.string());

  auto endpoint = select_capture_endpoint(*session, in.device_id, kMicSetupTexts);
  if (!endpoint) return fw::make_error(endpoint.error());
  auto capture = activate_capture_client(**endpoint, kMicSetupTexts);
  if (!capture) return fw::make_error(capture.error());
  log_line("Microphone audio format: " + capture->format.description);
  if (auto ok = initialize_capture_client(*capture, false, kMicSetupTexts); !ok) return ok;

  // Opening the device may have taken long enough for the recording to be stopped, its stop to have answered
  // and a later recording to have started, perhaps with the same file name: the file is then no longer this
  // thread's to write.
  if (!mic_capture_is_current(*in.state->lock(), in.capture_id)) {
    log_line("Microphone recording ended: it was stopped while its device was opening");
    return {};
  }
  auto created = WavWriter::create(in.wav_path, in.env.max_wav_data_bytes);
  if (!created) return fw::make_error("Failed to create WAV file: " + created.error());
  auto writer = std::move(created).value();
  // A failure from here on leaves the file with its header only: the writer finalises as it goes.
  if (auto ok = start_capture_client(*capture, kMicSetupTexts); !ok) return ok;
  log_line("Microphone recording started");

  auto format = capture->format;
  Reducer reducer(format.channels, downsample_ratio(format.sample_rate));
  std::vector<std::byte> buffer(std::size_t{format.block_align} * kInitialBufferFrames);
  log_line(device_line("Mic: device ", format.sample_rate, format.channels, reducer.ratio()));

  // The first failure to store samples is the recording's failure: the stop answers it.
  auto store_failed = [&](const fw::Status& failed) {
    log_error_line("Failed to write sample: " + failed.error());
    report_capture_failure(in.finished, "Failed to write sample: " + failed.error());
  };
  auto take = [&](const platform::audio::PacketInfo& packet) {
    reducer.reduce(packet.data, packet.frames, [&](std::int16_t sample) {
      auto written = writer.write_sample(sample);
      if (!written) store_failed(written);
      return written.ok();
    });
  };
  auto last_flush = clock.now();
  LostServiceReopen reopen(clock);
  bool paused = false, recorded = false;
  for (;;) {
    {
      auto state = in.state->lock();
      if (!mic_capture_is_current(*state, in.capture_id)) break;
      paused = state->mic_paused;
    }
    recorded = true;
    if (const auto now = clock.now(); now - last_flush >= kFlushInterval) {
      last_flush = now;
      if (auto flushed = writer.flush(); !flushed) store_failed(flushed);
    }
    auto& client = *capture->client;
    auto polled = poll_packet(client, buffer, format.block_align, kCapturePacketTexts);
    if (polled.result == PollResult::none) {
      client.wait_for_packet(kLongestWait);
      continue;
    }
    if (polled.result != PollResult::packet) {
      if (auto fresh = reopen.after_failure(client, *session, in.device_id, kMicSetupTexts,
                                            "Microphone: reopen failed: ")) {
        (void)client.stop();
        *capture = std::move(*fresh);
        format = capture->format;
        reducer = Reducer(format.channels, downsample_ratio(format.sample_rate));
        const std::size_t wanted = std::size_t{format.block_align} * kInitialBufferFrames;
        if (buffer.size() < wanted) buffer.resize(wanted);
        log_line("Microphone: reopened capture after the sound server came back");
        continue;
      }
      clock.sleep_for(kIdleSleep);
      continue;
    }
    if (paused || polled.packet.silent) continue;
    take(polled.packet);
  }

  // The frames captured before the stop was seen are on their way for up to the stream's latency: they
  // belong to the recording.
  auto& client = *capture->client;
  if (recorded && !paused) {
    const auto until =
        clock.now() + std::min(client.latency(), platform::audio::Clock::duration(kLongestDrain));
    client.wait_for_packet(platform::audio::Clock::duration::zero());
    for (;;) {
      auto polled = poll_packet(client, buffer, format.block_align, kCapturePacketTexts);
      if (polled.result == PollResult::packet) {
        if (!polled.packet.silent) take(polled.packet);
        continue;
      }
      const auto now = clock.now();
      if (polled.result != PollResult::none || now >= until) break;
      client.wait_for_packet(until - now);
    }
  }
  (void)client.stop();
  if (auto ok = writer.finalize(); !ok) return fw::make_error("Failed to finalize WAV: " + ok.error());
  log_line("Microphone recording stopped");
  return {};
}

void mic_capture_thread(MicCaptureInputs in) noexcept {
  SignalOnExit signal(in.finished);
  auto fail = [&](const std::string& text) {
    log_error_line("Microphone recording error: " + text);
    report_capture_failure(in.finished, text);
  };
  try {
    if (auto ok = run_mic_capture(in); !ok) fail(ok.error());
  } catch (const std::exception& e) {
    fail(e.what());
  } catch (...) {
    fail("unknown failure");
  }
}

}  // namespace quellary::recording
