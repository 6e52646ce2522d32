#pragma once

#include <filesystem>
#include <string>

#include "framework/result.h"
#include "recording/capture_environment.h"
#include "recording/capture_finished.h"
#include "recording/recording_state.h"

namespace quellary::recording {

struct MicCaptureInputs {
  std::filesystem::path wav_path;
  std::string device_id;  // empty for the default microphone
  SharedRecordingState state;
  CaptureEnvironment env;
  CaptureFinishedHandle finished;  // may be empty
  std::uint64_t capture_id = 0;    // the recording's mic_capture_id
};

// Records the microphone into the WAV file until `is_mic_recording` is cleared, then finalises the file.
fw::Status run_mic_capture(const MicCaptureInputs& in);

// The thread body: runs the capture, prints its failure, and signals `finished` on every way out.
void mic_capture_thread(MicCaptureInputs in) noexcept;

}  // namespace quellary::recording
