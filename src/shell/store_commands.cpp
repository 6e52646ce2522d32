#include "recording/recordings_store.h"
#include "recording/temp_uploads.h"
#include "recording/upload_conversion.h"
#include "shell/auth_server.h"
#include "shell/browser_opener.h"
#include "shell/command_runners.h"

namespace quellary::shell::runners {

using fw::Json;
using fw::Result;

namespace {

// A body that answers nothing resolves the call with JSON null.
Result<Json> null_or_error(const fw::Status& status) {
  if (!status) return fw::make_error(status.error());
  return Json();
}

template <class T>
Result<Json> value_or_error(Result<T> result) {
  if (!result) return fw::make_error(result.error());
  return Json(std::move(result).value());
}

}  // namespace

Result<Json> get_recordings(const ArgReader&, const fw::AppHandle&) {
  auto recordings = recording::list_recordings();
  if (!recordings) return fw::make_error(recordings.error());
  return recording::to_json(*recordings);
}

Result<Json> save_temp_file(const ArgReader& args, const fw::AppHandle&) {
  QUELLARY_READ_ARG(data, args.byte_array("data"));
  QUELLARY_READ_ARG(filename, args.text("filename"));
  return value_or_error(recording::save_temp_file(*data, *filename));
}

Result<Json> open_in_browser(const ArgReader& args, const fw::AppHandle&) {
  QUELLARY_READ_ARG(url, args.text("url"));
  return null_or_error(shell::open_in_browser(*url));
}

Result<Json> rename_recording(const ArgReader& args, const fw::AppHandle&) {
  QUELLARY_READ_ARG(old_path, args.text("oldPath"));
  QUELLARY_READ_ARG(new_name, args.text("newName"));
  return value_or_error(recording::rename_recording(*old_path, *new_name));
}

Result<Json> delete_recording(const ArgReader& args, const fw::AppHandle&) {
  QUELLARY_READ_ARG(file_path, args.text("filePath"));
  return null_or_error(recording::delete_recording(*file_path));
}

Result<Json> get_file_size_mb(const ArgReader& args, const fw::AppHandle&) {
  QUELLARY_READ_ARG(file_path, args.text("filePath"));
  return value_or_error(recording::file_size_mb(*file_path));
}

Result<Json> cleanup_temp_file(const ArgReader& args, const fw::AppHandle&) {
  QUELLARY_READ_ARG(file_path, args.text("filePath"));
  return null_or_error(recording::cleanup_temp_file(*file_path));
}

Result<Json> start_auth_server(const ArgReader&, const fw::AppHandle& app) {
  return value_or_error(shell::start_auth_server(app));
}

Result<Json> convert_uploaded_file(const ArgReader& args, const fw::AppHandle&) {
  QUELLARY_READ_ARG(source_path, args.text("sourcePath"));
  return value_or_error(recording::convert_uploaded_file(*source_path));
}

Result<Json> open_recordings_folder(const ArgReader&, const fw::AppHandle&) {
  return null_or_error(recording::open_recordings_folder());
}

Result<Json> get_recordings_dir_path(const ArgReader&, const fw::AppHandle&) {
  return Json(recording::recordings_dir_path());
}

Result<Json> show_recording_in_folder(const ArgReader& args, const fw::AppHandle&) {
  QUELLARY_READ_ARG(file_path, args.text("filePath"));
  return null_or_error(recording::show_recording_in_folder(*file_path));
}

Result<Json> get_available_disk_space_gb(const ArgReader&, const fw::AppHandle&) {
  return value_or_error(recording::available_disk_space_gb());
}

}  // namespace quellary::shell::runners
