/*
 * Keeps uploaded bytes as files in the temp directory and deletes them again. Saving builds a name
 * from a time in seconds and the cleaned upload name, and returns the full path, which a caller
 * can later hand to the cleanup. Failures come back as error results with the system's text.
 */
#include "recording/temp_uploads.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/os/file_info.h"
#include "platform/os/file_ops.h"
#include "platform/os/os_error.h"
#include "recording/name_guards.h"
#include "recording/program_folders.h"

namespace quellary::recording {
namespace {

namespace fs = std::filesystem;

std::string upload_name(const std::string& filename) {
  std::string name = sanitize_upload_name(filename);
  // These names hold nothing usable, so ".." saved at second 5 becomes "upload_5_upload".
  if (name.empty() || name == "." || name == "..") return "upload";
  return name;
}

// Whole-component comparison of the unresolved paths.
bool lies_directly_in(const fs::path& path, const fs::path& dir) {
  return path.has_parent_path() && path.parent_path() == dir;
}

}  // namespace

fw::Result<std::string> save_temp_file(std::span<const std::uint8_t> data, const std::string& filename,
                                       std::int64_t unix_seconds) {
  const fs::path dir = get_temp_dir();
  const fs::path path = dir / ("upload_" + std::to_string(unix_seconds) + "_" + upload_name(filename));
  // A slash left in the name, as in "a/b" at second 5, would make the parent "upload_5_a" instead
  // of the temp directory, and nothing is written.
  if (!lies_directly_in(path, dir)) return fw::make_error("Resolved path escaped the temp directory");
  if (const auto ec = platform::write_whole_file(path, data))
    return fw::make_error("Failed to save temp file: " + platform::os_error_text(ec));
  std::printf("💾 Saved temp file: %s\n", path.c_str());
  std::fflush(stdout);
  return path.string();
}

fw::Result<std::string> save_temp_file(std::span<const std::uint8_t> data, const std::string& filename) {
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return save_temp_file(data, filename, now.count());
}

fw::Status cleanup_temp_file(const std::string& file_path) {
  const fs::path dir = get_temp_dir();
  // A missing file counts as cleaned up, wherever its path points, so repeating a cleanup
  // succeeds.
  if (!platform::entry_exists(file_path)) return {};
  auto resolved = ensure_within_dir(dir, file_path);
  if (!resolved) return fw::make_error(resolved.error());
  // The file may have vanished while its path was being checked, which is success too.
  if (!platform::entry_exists(file_path)) return {};
  if (const auto removed = platform::remove_file(file_path))
    return fw::make_error("Failed to delete temp file: " + platform::os_error_text(removed));
  std::printf("🧹 Deleted temp file: %s\n", file_path.c_str());
  std::fflush(stdout);
  return {};
}

}  // namespace quellary::recording
