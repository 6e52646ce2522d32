#include "recording/recording_control.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <system_error>
#include <thread>

#include "platform/os/file_info.h"
#include "platform/os/file_ops.h"
#include "platform/text/utf8.h"
#include "recording/capture_log.h"
#include "recording/converter.h"
#include "recording/mic_capture.h"
#include "recording/program_folders.h"
#include "recording/recording_path.h"
#include "recording/system_capture.h"
#include "recording/system_mic_capture.h"
#include "recording/wav_writer.h"

namespace quellary::recording {
namespace {

using namespace std::chrono_literals;

constexpr auto kLeastStopWait = 500ms;
// How long a system recording's start waits to know that its output opened: longer than an output takes to
// open, shorter than a sound server that does not answer keeps it waiting. A start that does not know by
// then answers that it started, and a failure that comes later is told as the capture's own.
constexpr auto kOpenPatience = 1500ms;

constexpr const char* kFileMissing = "Recording stopped but its file is missing";
constexpr const char* kNoAudio = "Recording stopped before any audio was recorded";

// The capture threads are never joined: each ends by itself once it sees its flags cleared.
template <class Body>
void start_detached(Body body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& e) {
    log_error_line(std::string("failed to spawn thread: ") + e.what());
    std::_Exit(101);
  }
}

void start_mix_thread(const SharedRecordingState& state, const CaptureEnvironment& env,
                      const CaptureEventSink& emit, const std::optional<std::string>& mic_device_id,
                      std::uint64_t generation, CaptureFinishedHandle recording_finished) {
  start_detached(
      [in = SystemMicInputs{emit, mic_device_id.value_or(""), state, env, generation,
                            std::move(recording_finished)}]() mutable { system_mic_thread(std::move(in)); });
}

bool is_unicode(const std::filesystem::path& p) {
  const auto& bytes = p.native();
  return platform::utf8_lossy(bytes) == bytes;
}

// Bytes of audio in the recording's file, or nothing when there is no file.
std::optional<std::uint64_t> recorded_audio_bytes(const std::filesystem::path& wav) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(wav, ec);
  if (ec) return std::nullopt;
  return size > kWavHeaderBytes ? size - kWavHeaderBytes : 0;
}

// What the two stop commands share once the flags are cleared: give the capture thread time to finish its
// file, then convert it. The answer is a path only for a file that holds audio. Without a file, or with one
// that holds no audio (which is removed), it is the capture's failure, or the plain fact. An MP3 is the
// answer whenever one was made, also after a capture that failed part way: that failure was told as it
// happened, and the recording is there to be listed. Else a capture that failed is answered with its failure,
// the audio it kept staying in the WAV, and a conversion that failed alone with the WAV's path.
fw::Result<std::string> finish_recording(const CaptureEnvironment& env,
                                         std::optional<std::filesystem::path> wav,
                                         const CaptureFinishedHandle& finished) {
  env.clock->sleep_for(kLeastStopWait);
  // The file is converted and deleted right after: a thread still writing it would lose the recording's end.
  if (finished) (void)finished->wait_for(env.finish_wait);
  if (!wav) return fw::make_error("Recording stopped but no file path available");
  const auto capture_failure = finished ? finished->failure() : std::nullopt;
  const auto audio = recorded_audio_bytes(*wav);
  if (!audio) return fw::make_error(capture_failure.value_or(kFileMissing));
  if (*audio == 0) {
    (void)platform::remove_file(*wav);
    return fw::make_error(capture_failure.value_or(kNoAudio));
  }
  auto mp3 = convert_wav_to_mp3(*wav);
  if (mp3) {
    if (!is_unicode(*mp3)) return fw::make_error("Invalid MP3 path encoding");
    return mp3->string();
  }
  log_error_line("MP3 conversion failed: " + mp3.error());
  if (capture_failure) return fw::make_error(*capture_failure);
  if (!is_unicode(*wav)) return fw::make_error("Invalid WAV path encoding");
  return wav->string();
}

fw::Status set_paused(const SharedRecordingState& state, bool RecordingState::*recording,
                      bool RecordingState::*paused, bool value, const char* not_active, const char* line) {
  auto s = state->lock();
  if (!((*s).*recording)) return fw::make_error(not_active);
  (*s).*paused = value;
  log_line(line);
  return {};
}

constexpr const char* kMicNotActive = "Microphone recording is not active";
constexpr const char* kSystemNotActive = "System recording is not active";

fw::Status set_system_paused(const SharedRecordingState& state, const CaptureEnvironment& env, bool value,
                             const char* line) {
  auto s = state->lock();
  if (!s->is_system_recording) return fw::make_error(kSystemNotActive);
  if (s->system_paused != value) s->system_pause_changed_at = env.clock->now();
  s->system_paused = value;
  log_line(line);
  return {};
}

}  // namespace

fw::Result<std::string> start_mic_recording(const SharedRecordingState& state, const CaptureEnvironment& env,
                                            std::string device_id) {
  auto s = state->lock();
  if (s->is_mic_recording) return fw::make_error("Microphone recording already in progress");
  const auto dir = get_recordings_dir();
  auto reserved = reserve_recording_path("mic");
  const auto& name = reserved.name;
  const auto wav = dir / name;
  s->is_mic_recording = true;
  s->mic_file_path = wav;
  s->mic_file_lock = std::move(reserved.lock);
  s->mic_capture_finished = std::make_shared<CaptureFinished>();
  const auto id = ++s->mic_capture_id;
  start_detached([in = MicCaptureInputs{wav, std::move(device_id), state, env, s->mic_capture_finished,
                                        id}]() mutable { mic_capture_thread(std::move(in)); });
  return "Microphone recording started: " + name;
}

fw::Status pause_mic_recording(const SharedRecordingState& state) {
  return set_paused(state, &RecordingState::is_mic_recording, &RecordingState::mic_paused, true,
                    kMicNotActive, "Microphone recording paused");
}

fw::Status resume_mic_recording(const SharedRecordingState& state) {
  return set_paused(state, &RecordingState::is_mic_recording, &RecordingState::mic_paused, false,
                    kMicNotActive, "Microphone recording resumed");
}

fw::Result<std::string> stop_mic_recording(const SharedRecordingState& state, const CaptureEnvironment& env) {
  std::optional<std::filesystem::path> wav;
  CaptureFinishedHandle finished;
  // Held until the answer: the file is still this recording's while it is converted.
  RecordingFileLock held;
  {
    auto s = state->lock();
    if (!s->is_mic_recording) return fw::make_error(kMicNotActive);
    s->is_mic_recording = false;
    s->mic_paused = false;
    wav = std::exchange(s->mic_file_path, std::nullopt);
    finished = std::exchange(s->mic_capture_finished, nullptr);
    held = std::exchange(s->mic_file_lock, nullptr);
  }
  return finish_recording(env, std::move(wav), finished);
}

fw::Result<std::string> start_system_recording(const SharedRecordingState& state,
                                               const CaptureEnvironment& env, const CaptureEventSink& emit,
                                               const std::optional<std::string>& mic_device_id,
                                               bool mic_enabled) {
  std::string name;
  std::filesystem::path wav;
  CaptureFinishedHandle finished;
  std::uint64_t id = 0, generation = 0;
  {
    auto s = state->lock();
    if (s->is_system_recording) return fw::make_error("System recording already in progress");
    const auto dir = get_recordings_dir();
    auto reserved = reserve_recording_path("system");
    name = reserved.name;
    wav = dir / name;
    s->is_system_recording = true;
    s->system_file_path = wav;
    s->system_file_lock = std::move(reserved.lock);
    s->system_capture_finished = finished = std::make_shared<CaptureFinished>();
    finished->await_opening();
    s->system_mic_buffer->clear();
    s->system_mic_enabled = mic_enabled;
    if (mic_enabled) generation = begin_mix_generation(*s);
    id = ++s->system_capture_id;
    start_detached([in = SystemCaptureInputs{emit, wav, state, env, finished, id}]() mutable {
      system_capture_thread(std::move(in));
    });
  }
  // An output that cannot be opened is this start's failure: the recording never began, and the name it
  // reserved is given back.
  if (auto failure = finished->wait_opened(kOpenPatience)) {
    auto s = state->lock();
    if (system_capture_is_current(*s, id)) {
      s->is_system_recording = false;
      s->system_paused = false;
      s->system_file_path.reset();
      s->system_capture_finished = nullptr;
      const RecordingFileLock held = std::exchange(s->system_file_lock, nullptr);
      if (recorded_audio_bytes(wav).value_or(1) == 0) (void)platform::remove_file(wav);
    }
    return fw::make_error(*failure);
  }
  // A stop may have come while the output opened.
  if (mic_enabled && system_capture_is_current(*state->lock(), id))
    start_mix_thread(state, env, emit, mic_device_id, generation, finished);
  return "System recording started: " + name;
}

fw::Status pause_system_recording(const SharedRecordingState& state, const CaptureEnvironment& env) {
  return set_system_paused(state, env, true, "System audio recording paused");
}

fw::Status resume_system_recording(const SharedRecordingState& state, const CaptureEnvironment& env) {
  return set_system_paused(state, env, false, "System audio recording resumed");
}

fw::Result<std::string> stop_system_recording(const SharedRecordingState& state,
                                              const CaptureEnvironment& env) {
  std::optional<std::filesystem::path> wav;
  CaptureFinishedHandle finished;
  // Held until the answer: the file is still this recording's while it is converted.
  RecordingFileLock held;
  {
    auto s = state->lock();
    if (!s->is_system_recording) return fw::make_error(kSystemNotActive);
    s->is_system_recording = false;
    s->system_paused = false;
    s->system_pause_changed_at.reset();
    wav = std::exchange(s->system_file_path, std::nullopt);
    finished = std::exchange(s->system_capture_finished, nullptr);
    held = std::exchange(s->system_file_lock, nullptr);
  }
  return finish_recording(env, std::move(wav), finished);
}

void set_system_mic_enabled(const SharedRecordingState& state, const CaptureEnvironment& env,
                            const CaptureEventSink& emit, bool enabled,
                            const std::optional<std::string>& mic_device_id) {
  std::uint64_t generation = 0;
  CaptureFinishedHandle recording_finished;
  {
    auto s = state->lock();
    s->system_mic_enabled = enabled;
    if (!enabled || !s->is_system_recording) return;
    generation = begin_mix_generation(*s);
    recording_finished = s->system_capture_finished;
  }
  start_mix_thread(state, env, emit, mic_device_id, generation, std::move(recording_finished));
}

}  // namespace quellary::recording
