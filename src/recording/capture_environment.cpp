/*
 * Pairs the system audio backend with a steady clock; the size limit and finish wait keep their
 * defaults.
 */
#include "recording/capture_environment.h"

#include "platform/audio/system_backend.h"

namespace quellary::recording {

CaptureEnvironment system_capture_environment() {
  return CaptureEnvironment{platform::audio::make_system_backend(),
                            std::make_shared<platform::audio::SteadyClock>()};
}

}  // namespace quellary::recording
