#pragma once

#include <filesystem>

#include "framework/result.h"
#include "recording/capture_environment.h"
#include "recording/capture_events.h"
#include "recording/capture_finished.h"
#include "recording/recording_state.h"

namespace quellary::recording {

struct SystemCaptureInputs {
  CaptureEventSink emit;
  std::filesystem::path wav_path;
  SharedRecordingState state;
  CaptureEnvironment env;
  CaptureFinishedHandle finished;  // may be empty
  std::uint64_t capture_id = 0;    // the recording's system_capture_id
};

// Records what the default output device plays (plus the mixed microphone while the mix is on) until
// `is_system_recording` is cleared or a write fails. Keeps the file at wall-clock length, follows changes of
// the default output device and reopens the capture after device failures.
fw::Status run_system_capture(const SystemCaptureInputs& in);

// The thread body: runs the capture; a failure is printed and reported as a lost device. Signals `finished`
// on every way out.
void system_capture_thread(SystemCaptureInputs in) noexcept;

}  // namespace quellary::recording
