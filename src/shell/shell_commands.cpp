#include "shell/command_runners.h"
#include "shell/command_table.h"
#include "shell/setup_app.h"
#include "shell/tray_anim_state.h"
#include "shell/tray_animation.h"

namespace quellary::shell::runners {

using fw::Json;
using fw::Result;

// The least free space, in GiB, that the web interface asks for before it starts a recording.
constexpr double kMinRecordingDiskSpaceGb = 5.0;

Result<Json> unavailable(std::string_view name) { return fw::make_error(command_unavailable(name)); }

Result<Json> close_splashscreen(const ArgReader&, const fw::AppHandle& app) {
  shell::close_splashscreen(app);
  return Json();
}

Result<Json> stop_tray_animation(const ArgReader&, const fw::AppHandle& app) {
  if (const auto* state = app.state<TrayAnimState>()) shell::stop_tray_animation(*state);
  return Json();
}

Result<Json> start_tray_animation(const ArgReader&, const fw::AppHandle& app) {
  if (const auto* state = app.state<TrayAnimState>()) shell::start_tray_animation(app, *state);
  return Json();
}

// This host has no screen-recording permission to ask for: the answers below are all there is to it.
Result<Json> open_screen_recording_settings(const ArgReader&, const fw::AppHandle&) { return Json(); }

Result<Json> get_min_recording_disk_space_gb(const ArgReader&, const fw::AppHandle&) {
  return Json(kMinRecordingDiskSpaceGb);
}

Result<Json> check_screen_recording_permission(const ArgReader&, const fw::AppHandle&) { return Json(true); }

Result<Json> request_screen_recording_permission(const ArgReader&, const fw::AppHandle&) {
  return Json(true);
}

}  // namespace quellary::shell::runners
