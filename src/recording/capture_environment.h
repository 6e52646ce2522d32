#pragma once

#include <chrono>
#include <cstdint>

#include "platform/audio/audio_backend.h"
#include "platform/audio/clock.h"
#include "recording/wav_writer.h"

namespace quellary::recording {

// What the capture threads run on: the audio layer, the clock of their timing rules and the size limit of a
// recording file. Registered once as managed state; the commands hand it to every thread they start.
struct CaptureEnvironment {
  platform::audio::AudioBackendHandle backend;
  platform::audio::ClockHandle clock;
  std::uint64_t max_wav_data_bytes = kMaxWavDataBytes;
  // How long a stop waits, beyond its least wait, for the capture thread to have finished its file.
  std::chrono::milliseconds finish_wait{5000};
};

// The machine's audio layer and the steady clock.
CaptureEnvironment system_capture_environment();

}  // namespace quellary::recording
