/*
 * Maps the command names the page calls to the runner that serves them and to the way they run.
 * invoke_handler looks a name up here and follows the entry it gets back. The table is constant
 * and lives as long as the program, so a pointer to an entry can be kept and used from another
 * thread.
 */
#include "shell/command_table.h"

#include <array>

#include "shell/command_runners.h"

namespace quellary::shell {
namespace {

// The array size must equal the number of rows. With more rows than 30 it does not compile; with
// fewer, the rest would be filled with an empty name and a null runner, and a lookup of "" would
// find such an entry. A row marked Runs::task leaves the serial command thread, so its runner has
// to cope with other commands running at the same time.
constexpr std::array<CommandEntry, 30> kCommands{{
    {"get_recordings", Runs::inline_, runners::get_recordings},
    {"save_temp_file", Runs::task, runners::save_temp_file},
    {"get_microphones", Runs::inline_, runners::get_microphones},
    {"open_in_browser", Runs::inline_, runners::open_in_browser},
    {"rename_recording", Runs::inline_, runners::rename_recording},
    {"delete_recording", Runs::inline_, runners::delete_recording},
    {"get_file_size_mb", Runs::inline_, runners::get_file_size_mb},
    {"cleanup_temp_file", Runs::inline_, runners::cleanup_temp_file},
    {"start_auth_server", Runs::inline_, runners::start_auth_server},
    {"close_splashscreen", Runs::inline_, runners::close_splashscreen},
    {"stop_mic_recording", Runs::inline_, runners::stop_mic_recording},
    {"start_mic_recording", Runs::inline_, runners::start_mic_recording},
    {"pause_mic_recording", Runs::inline_, runners::pause_mic_recording},
    {"stop_tray_animation", Runs::inline_, runners::stop_tray_animation},
    {"resume_mic_recording", Runs::inline_, runners::resume_mic_recording},
    {"start_tray_animation", Runs::inline_, runners::start_tray_animation},
    {"stop_system_recording", Runs::inline_, runners::stop_system_recording},
    {"convert_uploaded_file", Runs::task, runners::convert_uploaded_file},
    {"start_system_recording", Runs::inline_, runners::start_system_recording},
    {"set_system_mic_enabled", Runs::inline_, runners::set_system_mic_enabled},
    {"pause_system_recording", Runs::inline_, runners::pause_system_recording},
    {"open_recordings_folder", Runs::inline_, runners::open_recordings_folder},
    {"resume_system_recording", Runs::inline_, runners::resume_system_recording},
    {"get_recordings_dir_path", Runs::inline_, runners::get_recordings_dir_path},
    {"show_recording_in_folder", Runs::inline_, runners::show_recording_in_folder},
    {"get_available_disk_space_gb", Runs::inline_, runners::get_available_disk_space_gb},
    {"open_screen_recording_settings", Runs::inline_, runners::open_screen_recording_settings},
    {"get_min_recording_disk_space_gb", Runs::inline_, runners::get_min_recording_disk_space_gb},
    {"check_screen_recording_permission", Runs::inline_, runners::check_screen_recording_permission},
    {"request_screen_recording_permission", Runs::inline_, runners::request_screen_recording_permission},
}};

}  // namespace

std::span<const CommandEntry> command_table() { return kCommands; }

const CommandEntry* find_command(std::string_view name) {
  // A plain scan from the top, so the order of the rows does not matter to the lookup, and of two
  // rows with the same name the first would win.
  for (const auto& entry : kCommands) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

// The runner named unavailable wraps this text in an error, so the page receives it as a
// rejection.
std::string command_unavailable(std::string_view name) {
  return "The command " + std::string(name) + " is not available in this build";
}

}  // namespace quellary::shell
