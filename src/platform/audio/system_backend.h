#pragma once

#include "platform/audio/audio_backend.h"

namespace quellary::platform::audio {

// The audio layer of the machine the program runs on (PulseAudio, or PipeWire's Pulse server, on Linux).
AudioBackendHandle make_system_backend();

}  // namespace quellary::platform::audio
