#pragma once

#include <functional>

namespace quellary::recording {

// What the capture threads tell the web interface; the shell turns each into its event.
enum class CaptureEvent {
  system_audio_device_lost,
  system_audio_device_changed,
  system_audio_write_failed,
  system_mic_failed
};

// Delivers one event (payload null). Safe from any thread; its outcome is not reported.
using CaptureEventSink = std::function<void(CaptureEvent)>;

}  // namespace quellary::recording
