#pragma once

#include <cstdint>
#include <string>

#include "recording/capture_environment.h"
#include "recording/capture_events.h"
#include "recording/recording_state.h"

namespace quellary::recording {

struct SystemMicInputs {
  CaptureEventSink emit;
  std::string device_id;  // empty for the default microphone
  SharedRecordingState state;
  CaptureEnvironment env;
  std::uint64_t generation = 0;
  // Raised once the system recording that this thread mixes into has finished its file; may be empty.
  CaptureFinishedHandle recording_finished;
};

// Captures the microphone into the mix queue while its generation is the current one, the mix is on and the
// system recording runs, and after the recording's stop until the recording has finished its file, which
// takes the microphone's last samples. A failed set-up switches the mix off (unless a newer generation took
// over) and reports it.
void run_system_mic_capture(const SystemMicInputs& in);

// The thread body: the capture, with every failure caught.
void system_mic_thread(SystemMicInputs in) noexcept;

}  // namespace quellary::recording
