#include "shell/command_runners.h"

namespace quellary::shell::runners {

using fw::Json;
using fw::Result;

Result<Json> get_recordings(const ArgReader&, const fw::AppHandle&) { return unavailable("get_recordings"); }

Result<Json> save_temp_file(const ArgReader& args, const fw::AppHandle&) {
  QUELLARY_READ_ARG(data, args.byte_array("data"));
  QUELLARY_READ_ARG(filename, args.text("filename"));
  return unavailable("save_temp_file");
}

Result<Json> open_in_browser(const ArgReader& args, const fw::AppHandle&) {
  QUELLARY_READ_ARG(url, args.text("url"));
  return unavailable("open_in_browser");
}

Result<Json> rename_recording(const ArgReader& args, const fw::AppHandle&) {
  QUELLARY_READ_ARG(old_path, args.text("oldPath"));
  QUELLARY_READ_ARG(new_name, args.text("newName"));
  return unavailable("rename_recording");
}

Result<Json> delete_recording(const ArgReader& args, const fw::AppHandle&) {
  QUELLARY_READ_ARG(file_path, args.text("filePath"));
  return unavailable("delete_recording");
}

Result<Json> get_file_size_mb(const ArgReader& args, const fw::AppHandle&) {
  QUELLARY_READ_ARG(file_path, args.text("filePath"));
  return unavailable("get_file_size_mb");
}

Result<Json> cleanup_temp_file(const ArgReader& args, const fw::AppHandle&) {
  QUELLARY_READ_ARG(file_path, args.text("filePath"));
  return unavailable("cleanup_temp_file");
}

Result<Json> start_auth_server(const ArgReader&, const fw::AppHandle&) {
  return unavailable("start_auth_server");
}

Result<Json> convert_uploaded_file(const ArgReader& args, const fw::AppHandle&) {
  QUELLARY_READ_ARG(source_path, args.text("sourcePath"));
  return unavailable("convert_uploaded_file");
}

Result<Json> open_recordings_folder(const ArgReader&, const fw::AppHandle&) {
  return unavailable("open_recordings_folder");
}

Result<Json> get_recordings_dir_path(const ArgReader&, const fw::AppHandle&) {
  return unavailable("get_recordings_dir_path");
}

Result<Json> show_recording_in_folder(const ArgReader& args, const fw::AppHandle&) {
  QUELLARY_READ_ARG(file_path, args.text("filePath"));
  return unavailable("show_recording_in_folder");
}

Result<Json> get_available_disk_space_gb(const ArgReader&, const fw::AppHandle&) {
  return unavailable("get_available_disk_space_gb");
}

}  // namespace quellary::shell::runners
