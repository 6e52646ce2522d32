/*
 * Connects the page's recording commands to the recording module. The runners read any arguments
 * first, then fetch the shared recording state and the capture environment from the app handle,
 * call the matching function and turn its outcome into JSON. Outcomes with text go through
 * text_answer and bare statuses through null_answer; both pass an error's text on as the
 * rejection.
 */
#include "recording/capture_environment.h"
#include "recording/microphones.h"
#include "recording/recording_control.h"
#include "recording/recording_state.h"
#include "shell/command_runners.h"
#include "shell/ui_events.h"

namespace quellary::shell::runners {

using fw::Json;
using fw::Result;

namespace {

std::string_view event_name(recording::CaptureEvent event) {
  switch (event) {
    case recording::CaptureEvent::system_audio_device_lost:
      return events::kSystemAudioDeviceLost;
    case recording::CaptureEvent::system_audio_device_changed:
      return events::kSystemAudioDeviceChanged;
    case recording::CaptureEvent::system_audio_write_failed:
      return events::kSystemAudioWriteFailed;
    case recording::CaptureEvent::system_mic_failed:
      return events::kSystemMicFailed;
  }
  // Reached only for a value outside the cases above; it keeps the function returning a valid
  // name. Without a default label, a compiler can warn when a new event has no case.
  return events::kSystemAudioDeviceLost;
}

// The capture threads' events reach every window with a null payload.
recording::CaptureEventSink event_sink(const fw::AppHandle& app) {
  // The handle is captured by copy because the sink can be called after the command that made it
  // has returned.
  return [app](recording::CaptureEvent event) { emit_ui_event(app, event_name(event), std::nullopt); };
}

const recording::SharedRecordingState& state_of(const fw::AppHandle& app) {
  // Taken as non-null: make_app_builder registers this state and the capture environment before
  // the application runs. An application built another way must do the same before it serves these
  // commands.
  return *app.state<recording::SharedRecordingState>();
}

const recording::CaptureEnvironment& capture_of(const fw::AppHandle& app) {
  return *app.state<recording::CaptureEnvironment>();
}

Result<Json> text_answer(Result<std::string> outcome) {
  if (!outcome) return fw::make_error(outcome.error());
  return Json(std::move(outcome).value());
}

Result<Json> null_answer(const fw::Status& outcome) {
  if (!outcome) return fw::make_error(outcome.error());
  return Json();
}

}  // namespace

Result<Json> get_microphones(const ArgReader&, const fw::AppHandle& app) {
  // The session is opened for this call alone and stays in a local so that it lives until the list
  // has been read. The recording state plays no part.
  auto session = capture_of(app).backend->open_session();
  return recording::microphones_json(recording::get_microphones(*session));
}

Result<Json> stop_mic_recording(const ArgReader&, const fw::AppHandle& app) {
  return text_answer(recording::stop_mic_recording(state_of(app), capture_of(app)));
}

Result<Json> start_mic_recording(const ArgReader& args, const fw::AppHandle& app) {
  // The id is required here, so an absent key or null is refused, while an empty string passes
  // this check.
  QUELLARY_READ_ARG(device_id, args.text("deviceId"));
  return text_answer(recording::start_mic_recording(state_of(app), capture_of(app), std::move(*device_id)));
}

Result<Json> pause_mic_recording(const ArgReader&, const fw::AppHandle& app) {
  return null_answer(recording::pause_mic_recording(state_of(app)));
}

Result<Json> resume_mic_recording(const ArgReader&, const fw::AppHandle& app) {
  return null_answer(recording::resume_mic_recording(state_of(app)));
}

Result<Json> stop_system_recording(const ArgReader&, const fw::AppHandle& app) {
  return text_answer(recording::stop_system_recording(state_of(app), capture_of(app)));
}

Result<Json> start_system_recording(const ArgReader& args, const fw::AppHandle& app) {
  // An absent or null id is a successful read that holds an empty optional, so it does not end the
  // call. This argument is read first: if both are bad, the page sees the error for micDeviceId.
  QUELLARY_READ_ARG(mic_device_id, args.optional_text("micDeviceId"));
  QUELLARY_READ_ARG(mic_enabled, args.boolean("micEnabled"));
  return text_answer(recording::start_system_recording(state_of(app), capture_of(app), event_sink(app),
                                                       *mic_device_id, *mic_enabled));
}

Result<Json> set_system_mic_enabled(const ArgReader& args, const fw::AppHandle& app) {
  // The flag comes first here, the reverse of start_system_recording, so with two bad arguments
  // the error is the one for enabled.
  QUELLARY_READ_ARG(enabled, args.boolean("enabled"));
  QUELLARY_READ_ARG(mic_device_id, args.optional_text("micDeviceId"));
  recording::set_system_mic_enabled(state_of(app), capture_of(app), event_sink(app), *enabled,
                                    *mic_device_id);
  return Json();
}

Result<Json> pause_system_recording(const ArgReader&, const fw::AppHandle& app) {
  return null_answer(recording::pause_system_recording(state_of(app), capture_of(app)));
}

Result<Json> resume_system_recording(const ArgReader&, const fw::AppHandle& app) {
  return null_answer(recording::resume_system_recording(state_of(app), capture_of(app)));
}

}  // namespace quellary::shell::runners
