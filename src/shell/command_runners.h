#pragma once

#include <string_view>

#include "framework/app.h"
#include "framework/json.h"
#include "framework/result.h"
#include "shell/command_args.h"

// Turns a failed argument read into the call's rejection.
#define QUELLARY_READ_ARG(var, expr) \
  auto var = (expr);                 \
  if (!var) return fw::make_error(var.error())

// Each runner reads its command's arguments in their documented order, then runs the body. The first argument
// that fails ends the call before the body runs.
namespace quellary::shell::runners {

// The answer of a command whose body is not part of this build yet.
fw::Result<fw::Json> unavailable(std::string_view name);

// Recording commands (recording_commands.cpp).
fw::Result<fw::Json> get_microphones(const ArgReader& args, const fw::AppHandle& app);
fw::Result<fw::Json> stop_mic_recording(const ArgReader& args, const fw::AppHandle& app);
fw::Result<fw::Json> start_mic_recording(const ArgReader& args, const fw::AppHandle& app);
fw::Result<fw::Json> pause_mic_recording(const ArgReader& args, const fw::AppHandle& app);
fw::Result<fw::Json> resume_mic_recording(const ArgReader& args, const fw::AppHandle& app);
fw::Result<fw::Json> stop_system_recording(const ArgReader& args, const fw::AppHandle& app);
fw::Result<fw::Json> start_system_recording(const ArgReader& args, const fw::AppHandle& app);
fw::Result<fw::Json> set_system_mic_enabled(const ArgReader& args, const fw::AppHandle& app);
fw::Result<fw::Json> pause_system_recording(const ArgReader& args, const fw::AppHandle& app);
fw::Result<fw::Json> resume_system_recording(const ArgReader& args, const fw::AppHandle& app);

// Recordings folder, temporary uploads, sign-in server and browser (store_commands.cpp).
fw::Result<fw::Json> get_recordings(const ArgReader& args, const fw::AppHandle& app);
fw::Result<fw::Json> save_temp_file(const ArgReader& args, const fw::AppHandle& app);
fw::Result<fw::Json> open_in_browser(const ArgReader& args, const fw::AppHandle& app);
fw::Result<fw::Json> rename_recording(const ArgReader& args, const fw::AppHandle& app);
fw::Result<fw::Json> delete_recording(const ArgReader& args, const fw::AppHandle& app);
fw::Result<fw::Json> get_file_size_mb(const ArgReader& args, const fw::AppHandle& app);
fw::Result<fw::Json> cleanup_temp_file(const ArgReader& args, const fw::AppHandle& app);
fw::Result<fw::Json> start_auth_server(const ArgReader& args, const fw::AppHandle& app);
fw::Result<fw::Json> convert_uploaded_file(const ArgReader& args, const fw::AppHandle& app);
fw::Result<fw::Json> open_recordings_folder(const ArgReader& args, const fw::AppHandle& app);
fw::Result<fw::Json> get_recordings_dir_path(const ArgReader& args, const fw::AppHandle& app);
fw::Result<fw::Json> show_recording_in_folder(const ArgReader& args, const fw::AppHandle& app);
fw::Result<fw::Json> get_available_disk_space_gb(const ArgReader& args, const fw::AppHandle& app);

// Window, tray and fixed answers (shell_commands.cpp).
fw::Result<fw::Json> close_splashscreen(const ArgReader& args, const fw::AppHandle& app);
fw::Result<fw::Json> stop_tray_animation(const ArgReader& args, const fw::AppHandle& app);
fw::Result<fw::Json> start_tray_animation(const ArgReader& args, const fw::AppHandle& app);
fw::Result<fw::Json> open_screen_recording_settings(const ArgReader& args, const fw::AppHandle& app);
fw::Result<fw::Json> get_min_recording_disk_space_gb(const ArgReader& args, const fw::AppHandle& app);
fw::Result<fw::Json> check_screen_recording_permission(const ArgReader& args, const fw::AppHandle& app);
fw::Result<fw::Json> request_screen_recording_permission(const ArgReader& args, const fw::AppHandle& app);

}  // namespace quellary::shell::runners
