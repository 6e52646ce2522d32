#include "recording/system_mic_capture.h"

#include <optional>
#include <vector>

#include "recording/capture_log.h"
#include "recording/capture_setup.h"
#include "recording/packet_poll.h"
#include "recording/sample_reduction.h"
#include "recording/service_reopen.h"

namespace quellary::recording {
namespace {

using namespace std::chrono_literals;
// After a failure to learn or read a packet: half the other captures' pause, as the microphone must keep up
// with the system recording that drains it.
constexpr auto kIdleSleep = 5ms;
// The longest wait for a packet, which its arrival ends: a quiet microphone's thread still sees a retired
// generation within it.
constexpr auto kLongestWait = 100ms;
constexpr std::size_t kInitialBufferFrames = 1000;
// The longest the thread goes on after the recording's stop, for a recording that does not finish its file:
// longer than the recording waits for the microphone's last samples.
constexpr auto kLongestFinish = 2s;

void emit(const SystemMicInputs& in, CaptureEvent event) {
  if (in.emit) in.emit(event);
}

// The recording was stopped while this generation mixed into it, and the recording still takes the samples
// captured before its stop.
bool recording_finishing(const SystemMicInputs& in, const RecordingState& state) {
  return !state.is_system_recording && state.system_mic_enabled &&
         state.system_mic_generation == in.generation && in.recording_finished &&
         !in.recording_finished->wait_for(std::chrono::milliseconds::zero());
}

}  // namespace

void run_system_mic_capture(const SystemMicInputs& in) {
  auto& clock = *in.env.clock;
  auto session = in.env.backend->open_session();
  MixQueueHandle queue = in.state->lock()->system_mic_buffer;
  const std::string gen = std::to_string(in.generation);

  auto capture = open_capture_client(*session, in.device_id, kMixSetupTexts);
  if (!capture) {
    log_error_line("[SystemMic] setup failed: " + capture.error());
    retire_failed_mix_generation(*in.state->lock(), in.generation);
    emit(in, CaptureEvent::system_mic_failed);
    return;
  }

  auto format = capture->format;
  std::vector<std::byte> buffer(std::size_t{format.block_align} * kInitialBufferFrames);
  queue->begin_stream(capture->client->latency());
  log_line("[SystemMic] capture started (gen " + gen + ")");
  Reducer reducer(format.channels, downsample_ratio(format.sample_rate));

  LostServiceReopen reopen(clock);
  std::vector<std::int16_t> samples;
  std::optional<platform::audio::Clock::time_point> stop_seen;
  for (;;) {
    {
      auto state = in.state->lock();
      if (!mix_generation_is_current(*state, in.generation)) {
        if (!recording_finishing(in, *state)) break;
        if (!stop_seen) stop_seen = clock.now();
        if (clock.now() - *stop_seen >= kLongestFinish) break;
      }
    }
    auto& client = *capture->client;
    auto polled = poll_packet(client, buffer, format.block_align, kMixPacketTexts);
    if (polled.result == PollResult::none) {
      client.wait_for_packet(kLongestWait);
      continue;
    }
    if (polled.result != PollResult::packet) {
      if (auto fresh = reopen.after_failure(client, *session, in.device_id, kMixSetupTexts,
                                            "[SystemMic] reopen failed: ")) {
        (void)client.stop();
        *capture = std::move(*fresh);
        format = capture->format;
        reducer = Reducer(format.channels, downsample_ratio(format.sample_rate));
        const std::size_t wanted = std::size_t{format.block_align} * kInitialBufferFrames;
        if (buffer.size() < wanted) buffer.resize(wanted);
        queue->begin_stream(capture->client->latency());
        log_line("[SystemMic] reopened capture after the sound server came back (gen " + gen + ")");
        continue;
      }
      clock.sleep_for(kIdleSleep);
      continue;
    }
    // Everything goes to the recording, which leaves out what was captured while it was paused: a held-up
    // server delivers what came before a pause during it. A silent packet is as many samples of silence, so
    // that those after it keep their moments.
    if (polled.packet.silent) {
      samples.assign(reducer.skip_silent(polled.packet.frames), std::int16_t{0});
    } else {
      reducer.reduce_into(polled.packet.data, polled.packet.frames, samples);
    }
    queue->append(samples, clock.now());
  }

  (void)capture->client->stop();
  queue->clear();
  log_line("[SystemMic] capture stopped (gen " + gen + ")");
}

void system_mic_thread(SystemMicInputs in) noexcept {
  try {
    run_system_mic_capture(in);
  } catch (const std::exception& e) {
    log_error_line(std::string("[SystemMic] capture failed: ") + e.what());
  } catch (...) {
    log_error_line("[SystemMic] capture failed");
  }
}

}  // namespace quellary::recording
