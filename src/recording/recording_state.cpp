/*
 * Builds the shared record and answers whether a capture thread may go on. The functions that take
 * a plain RecordingState lock nothing themselves, so a caller holds the state lock across the
 * check and what it does on the answer.
 */
#include "recording/recording_state.h"

namespace quellary::recording {

SharedRecordingState create_recording_state(MixQueueHandle mix_queue) {
  RecordingState state;
  state.system_mic_buffer = std::move(mix_queue);
  return std::make_shared<fw::Guarded<RecordingState>>(std::move(state));
}

bool mic_capture_is_current(const RecordingState& state, std::uint64_t id) {
  return state.is_mic_recording && state.mic_capture_id == id;
}

bool system_capture_is_current(const RecordingState& state, std::uint64_t id) {
  return state.is_system_recording && state.system_capture_id == id;
}

std::uint64_t begin_mix_generation(RecordingState& state) { return ++state.system_mic_generation; }

bool mix_generation_is_current(const RecordingState& state, std::uint64_t generation) {
  return state.is_system_recording && state.system_mic_enabled && state.system_mic_generation == generation;
}

// If generation 3 fails after generation 4 has begun, nothing changes and the newer thread's mix
// stays on.
void retire_failed_mix_generation(RecordingState& state, std::uint64_t generation) {
  if (state.system_mic_generation == generation) state.system_mic_enabled = false;
}

}  // namespace quellary::recording
