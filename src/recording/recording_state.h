#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "framework/guarded.h"
#include "platform/audio/clock.h"
#include "recording/capture_finished.h"
#include "recording/mix_queue.h"
#include "recording/recording_path.h"

namespace quellary::recording {

// The one record that the recording commands and the capture threads share. Every field is read and written
// only under the state lock (see SharedRecordingState).
struct RecordingState {
  bool is_mic_recording = false;
  bool mic_paused = false;
  std::optional<std::filesystem::path> mic_file_path;
  bool is_system_recording = false;
  bool system_paused = false;
  // When the system recording's pause or resume was last asked for, on its capture's clock: the capture sees
  // the flag at its next turn, but leaves out exactly what was captured while paused.
  std::optional<platform::audio::Clock::time_point> system_pause_changed_at;
  std::optional<std::filesystem::path> system_file_path;
  bool system_mic_enabled = false;
  std::uint64_t system_mic_generation = 0;
  MixQueueHandle system_mic_buffer;
  // Raised by the running recording's capture thread once its file is complete; set and taken out together
  // with the path.
  CaptureFinishedHandle mic_capture_finished;
  CaptureFinishedHandle system_capture_finished;
  // The running recording's WAV, held from its start to the end of its stop; taken out with the path.
  RecordingFileLock mic_file_lock;
  RecordingFileLock system_file_lock;
  // Which capture thread each running recording belongs to, raised by every start: a thread goes on only
  // while its own is current, so one that outlived its recording (its sound server kept it waiting) never
  // writes the file or takes from the mix queue of a later recording.
  std::uint64_t mic_capture_id = 0;
  std::uint64_t system_capture_id = 0;
};

// The managed value: a shared, reference-counted holder of the state and its lock. The framework keeps one
// reference for the life of the process; each capture thread holds its own while it runs.
using SharedRecordingState = std::shared_ptr<fw::Guarded<RecordingState>>;

// Every flag off, no paths, generation 0, and the given queue as the mix buffer.
SharedRecordingState create_recording_state(MixQueueHandle mix_queue);

// Whether the capture thread of `id` belongs to the running recording of its kind.
bool mic_capture_is_current(const RecordingState& state, std::uint64_t id);
bool system_capture_is_current(const RecordingState& state, std::uint64_t id);

// Raises the generation for a mix-capture thread about to start and returns the value that thread receives.
std::uint64_t begin_mix_generation(RecordingState& state);

// Whether the mix-capture thread of `generation` may go on with its next turn.
bool mix_generation_is_current(const RecordingState& state, std::uint64_t generation);

// A mix-capture thread whose device set-up failed switches the mix off, unless a newer thread has taken over.
void retire_failed_mix_generation(RecordingState& state, std::uint64_t generation);

}  // namespace quellary::recording
