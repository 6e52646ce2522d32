#include "shell/command_table.h"

#include <array>

#include "shell/setup_app.h"

namespace quellary::shell {
namespace {

using fw::Json;
using fw::Result;

// The least free space, in GiB, that the web interface asks for before it starts a recording.
constexpr double kMinRecordingDiskSpaceGb = 5.0;

Result<Json> unavailable(std::string_view name) { return fw::make_error(command_unavailable(name)); }

// Each runner reads its arguments in table order; `read` turns a failed read into the call's rejection.
#define QUELLARY_READ(var, expr) \
  auto var = (expr);             \
  if (!var) return fw::make_error(var.error())

Result<Json> get_recordings(const ArgReader&, const fw::AppHandle&) { return unavailable("get_recordings"); }

Result<Json> save_temp_file(const ArgReader& args, const fw::AppHandle&) {
  QUELLARY_READ(data, args.byte_array("data"));
  QUELLARY_READ(filename, args.text("filename"));
  return unavailable("save_temp_file");
}

Result<Json> get_microphones(const ArgReader&, const fw::AppHandle&) {
  return unavailable("get_microphones");
}

Result<Json> open_in_browser(const ArgReader& args, const fw::AppHandle&) {
  QUELLARY_READ(url, args.text("url"));
  return unavailable("open_in_browser");
}

Result<Json> rename_recording(const ArgReader& args, const fw::AppHandle&) {
  QUELLARY_READ(old_path, args.text("oldPath"));
  QUELLARY_READ(new_name, args.text("newName"));
  return unavailable("rename_recording");
}

Result<Json> delete_recording(const ArgReader& args, const fw::AppHandle&) {
  QUELLARY_READ(file_path, args.text("filePath"));
  return unavailable("delete_recording");
}

Result<Json> get_file_size_mb(const ArgReader& args, const fw::AppHandle&) {
  QUELLARY_READ(file_path, args.text("filePath"));
  return unavailable("get_file_size_mb");
}

Result<Json> cleanup_temp_file(const ArgReader& args, const fw::AppHandle&) {
  QUELLARY_READ(file_path, args.text("filePath"));
  return unavailable("cleanup_temp_file");
}

Result<Json> start_auth_server(const ArgReader&, const fw::AppHandle&) {
  return unavailable("start_auth_server");
}

Result<Json> close_splashscreen(const ArgReader&, const fw::AppHandle& app) {
  shell::close_splashscreen(app);
  return Json();
}

Result<Json> stop_mic_recording(const ArgReader&, const fw::AppHandle&) {
  return unavailable("stop_mic_recording");
}

Result<Json> start_mic_recording(const ArgReader& args, const fw::AppHandle&) {
  QUELLARY_READ(device_id, args.text("deviceId"));
  return unavailable("start_mic_recording");
}

Result<Json> pause_mic_recording(const ArgReader&, const fw::AppHandle&) {
  return unavailable("pause_mic_recording");
}

Result<Json> stop_tray_animation(const ArgReader&, const fw::AppHandle&) {
  return unavailable("stop_tray_animation");
}

Result<Json> resume_mic_recording(const ArgReader&, const fw::AppHandle&) {
  return unavailable("resume_mic_recording");
}

Result<Json> start_tray_animation(const ArgReader&, const fw::AppHandle&) {
  return unavailable("start_tray_animation");
}

Result<Json> stop_system_recording(const ArgReader&, const fw::AppHandle&) {
  return unavailable("stop_system_recording");
}

Result<Json> convert_uploaded_file(const ArgReader& args, const fw::AppHandle&) {
  QUELLARY_READ(source_path, args.text("sourcePath"));
  return unavailable("convert_uploaded_file");
}

Result<Json> start_system_recording(const ArgReader& args, const fw::AppHandle&) {
  QUELLARY_READ(mic_device_id, args.optional_text("micDeviceId"));
  QUELLARY_READ(mic_enabled, args.boolean("micEnabled"));
  return unavailable("start_system_recording");
}

Result<Json> set_system_mic_enabled(const ArgReader& args, const fw::AppHandle&) {
  QUELLARY_READ(enabled, args.boolean("enabled"));
  QUELLARY_READ(mic_device_id, args.optional_text("micDeviceId"));
  return unavailable("set_system_mic_enabled");
}

Result<Json> pause_system_recording(const ArgReader&, const fw::AppHandle&) {
  return unavailable("pause_system_recording");
}

Result<Json> open_recordings_folder(const ArgReader&, const fw::AppHandle&) {
  return unavailable("open_recordings_folder");
}

Result<Json> resume_system_recording(const ArgReader&, const fw::AppHandle&) {
  return unavailable("resume_system_recording");
}

Result<Json> get_recordings_dir_path(const ArgReader&, const fw::AppHandle&) {
  return unavailable("get_recordings_dir_path");
}

Result<Json> show_recording_in_folder(const ArgReader& args, const fw::AppHandle&) {
  QUELLARY_READ(file_path, args.text("filePath"));
  return unavailable("show_recording_in_folder");
}

Result<Json> get_available_disk_space_gb(const ArgReader&, const fw::AppHandle&) {
  return unavailable("get_available_disk_space_gb");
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

#undef QUELLARY_READ

constexpr std::array<CommandEntry, 30> kCommands{{
    {"get_recordings", Runs::inline_, get_recordings},
    {"save_temp_file", Runs::task, save_temp_file},
    {"get_microphones", Runs::inline_, get_microphones},
    {"open_in_browser", Runs::inline_, open_in_browser},
    {"rename_recording", Runs::inline_, rename_recording},
    {"delete_recording", Runs::inline_, delete_recording},
    {"get_file_size_mb", Runs::inline_, get_file_size_mb},
    {"cleanup_temp_file", Runs::inline_, cleanup_temp_file},
    {"start_auth_server", Runs::inline_, start_auth_server},
    {"close_splashscreen", Runs::inline_, close_splashscreen},
    {"stop_mic_recording", Runs::inline_, stop_mic_recording},
    {"start_mic_recording", Runs::inline_, start_mic_recording},
    {"pause_mic_recording", Runs::inline_, pause_mic_recording},
    {"stop_tray_animation", Runs::inline_, stop_tray_animation},
    {"resume_mic_recording", Runs::inline_, resume_mic_recording},
    {"start_tray_animation", Runs::inline_, start_tray_animation},
    {"stop_system_recording", Runs::inline_, stop_system_recording},
    {"convert_uploaded_file", Runs::task, convert_uploaded_file},
    {"start_system_recording", Runs::inline_, start_system_recording},
    {"set_system_mic_enabled", Runs::inline_, set_system_mic_enabled},
    {"pause_system_recording", Runs::inline_, pause_system_recording},
    {"open_recordings_folder", Runs::inline_, open_recordings_folder},
    {"resume_system_recording", Runs::inline_, resume_system_recording},
    {"get_recordings_dir_path", Runs::inline_, get_recordings_dir_path},
    {"show_recording_in_folder", Runs::inline_, show_recording_in_folder},
    {"get_available_disk_space_gb", Runs::inline_, get_available_disk_space_gb},
    {"open_screen_recording_settings", Runs::inline_, open_screen_recording_settings},
    {"get_min_recording_disk_space_gb", Runs::inline_, get_min_recording_disk_space_gb},
    {"check_screen_recording_permission", Runs::inline_, check_screen_recording_permission},
    {"request_screen_recording_permission", Runs::inline_, request_screen_recording_permission},
}};

}  // namespace

std::span<const CommandEntry> command_table() { return kCommands; }

const CommandEntry* find_command(std::string_view name) {
  for (const auto& entry : kCommands) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

std::string command_unavailable(std::string_view name) {
  return "The command " + std::string(name) + " is not available in this build";
}

}  // namespace quellary::shell
