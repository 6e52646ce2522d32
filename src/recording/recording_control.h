#pragma once

#include <optional>
#include <string>

#include "framework/result.h"
#include "recording/capture_environment.h"
#include "recording/capture_events.h"
#include "recording/recording_state.h"

// The bodies of the recording commands: they change the shared state and start the capture threads, each
// check-and-change in one locked section. Threads are started detached; one that cannot be started ends the
// process.
namespace quellary::recording {

// "Microphone recording started: " and the file name.
fw::Result<std::string> start_mic_recording(const SharedRecordingState& state, const CaptureEnvironment& env,
                                            std::string device_id);
fw::Status pause_mic_recording(const SharedRecordingState& state);
fw::Status resume_mic_recording(const SharedRecordingState& state);
// The MP3 path, or the WAV path when the conversion failed.
fw::Result<std::string> stop_mic_recording(const SharedRecordingState& state, const CaptureEnvironment& env);

// "System recording started: " and the file name.
fw::Result<std::string> start_system_recording(const SharedRecordingState& state,
                                               const CaptureEnvironment& env, const CaptureEventSink& emit,
                                               const std::optional<std::string>& mic_device_id,
                                               bool mic_enabled);
fw::Status pause_system_recording(const SharedRecordingState& state, const CaptureEnvironment& env);
fw::Status resume_system_recording(const SharedRecordingState& state, const CaptureEnvironment& env);
fw::Result<std::string> stop_system_recording(const SharedRecordingState& state,
                                              const CaptureEnvironment& env);

// Switches the mix; switching it on during a system recording starts a mix-capture thread of a new
// generation.
void set_system_mic_enabled(const SharedRecordingState& state, const CaptureEnvironment& env,
                            const CaptureEventSink& emit, bool enabled,
                            const std::optional<std::string>& mic_device_id);

}  // namespace quellary::recording
