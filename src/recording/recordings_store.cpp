/*
 * Lists, deletes, renames and shows the MP3 files of the recordings folder, and reports file size
 * and free space. Nothing is remembered between calls, so each one looks at the disk again.
 * Deleting, renaming and showing first pass the caller's path through ensure_within_dir and then
 * act on the path it returns. Failures come back as error texts, while a path or name that is not
 * valid UTF-8 is replaced by a placeholder or an empty string.
 */
#include "recording/recordings_store.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/os/file_info.h"
#include "platform/os/file_manager.h"
#include "platform/os/file_ops.h"
#include "platform/os/local_time.h"
#include "platform/os/os_error.h"
#include "platform/text/utf8.h"
#include "platform/text/white_space.h"
#include "recording/name_guards.h"
#include "recording/program_folders.h"

namespace quellary::recording {
namespace {

namespace fs = std::filesystem;

// Binary units: 1024 * 1024 bytes here and 1024 times that below, although the functions that
// divide by them say mb and gb.
constexpr double kBytesPerMiB = 1048576.0;
constexpr double kBytesPerGiB = 1073741824.0;

// The lossy conversion alters invalid bytes, so a text that comes out unchanged was valid.
bool is_valid_utf8(const std::string& text) { return platform::utf8_lossy(text) == text; }

// The text after the name's last full stop is the extension; a name whose only full stop is its first
// character has none.
bool has_mp3_extension(const fs::path& path) { return path.extension().native() == ".mp3"; }

// One wording for both places where rename_recording finds the name taken: the look before the
// move and the move itself.
std::string already_exists(const std::string& stem) { return "File '" + stem + "' already exists"; }

// The new name's stem: trimmed, one ".mp3" or ".MP3" taken off, then cleaned as any recording name.
fw::Result<std::string> new_stem(const std::string& new_name) {
  std::string_view name = platform::trim_white_space(new_name);
  // Only one suffix goes: "a.mp3.mp3" becomes "a.mp3", and "a.Mp3" stays whole. A bare ".mp3"
  // becomes empty, which is left to sanitize_file_name to judge.
  if (name.size() > 3 && (name.ends_with(".mp3") || name.ends_with(".MP3"))) name.remove_suffix(4);
  return sanitize_file_name(name);
}

}  // namespace

fw::Json to_json(const Recording& recording) {
  fw::Json object = fw::Json::object();
  object["id"] = recording.id;
  object["filename"] = recording.filename;
  object["size"] = recording.size;
  object["created_at"] = recording.created_at;
  object["local_path"] = recording.local_path;
  return object;
}

// The list is made an array before the loop, so no recordings give an empty array rather than
// null.
fw::Json to_json(const std::vector<Recording>& recordings) {
  fw::Json list = fw::Json::array();
  for (const auto& recording : recordings) list.push_back(to_json(recording));
  return list;
}

// The stamps are compared as they stand in created_at, and recordings with equal stamps keep the
// order they came in.
void sort_newest_first(std::vector<Recording>& recordings) {
  std::stable_sort(recordings.begin(), recordings.end(),
                   [](const Recording& a, const Recording& b) { return a.created_at > b.created_at; });
}

fw::Result<std::vector<Recording>> list_recordings() {
  const fs::path dir = get_recordings_dir();
  std::error_code ec;
  fs::directory_iterator entries(dir, ec);
  if (ec) return fw::make_error("Failed to read recordings directory: " + platform::os_error_text(ec));

  std::vector<Recording> recordings;
  for (; entries != fs::directory_iterator(); entries.increment(ec)) {
    const fs::path name = entries->path().filename();
    // The match is exact, so WAV files and names ending in ".MP3" are left out.
    if (!has_mp3_extension(name)) continue;
    const auto info = platform::entry_info(entries->path());
    if (!info) continue;  // gone or unreadable since the listing named it
    Recording recording;
    // A name that is not valid UTF-8 is still listed, but under this placeholder, so the id need
    // not be the name on disk and two entries may share it.
    recording.id = is_valid_utf8(name.native()) ? name.native() : "unknown.mp3";
    recording.filename = recording.id;
    recording.size = info->size;
    recording.created_at = platform::rfc3339_local(info->created);
    const std::string full_path = (dir / name).native();
    // Tested apart from the name, because the folder's own path may be what is not valid UTF-8.
    recording.local_path = is_valid_utf8(full_path) ? full_path : std::string();
    recordings.push_back(std::move(recording));
  }
  sort_newest_first(recordings);
  return recordings;
}

// The checks run in order, and the first that fails decides the error text: a missing file is
// reported as missing whatever its extension.
fw::Status delete_recording(const std::string& file_path) {
  if (!platform::entry_exists(file_path)) return fw::make_error("File does not exist");
  if (!has_mp3_extension(file_path)) return fw::make_error("Only MP3 files can be deleted");
  auto resolved = ensure_within_dir(get_recordings_dir(), file_path);
  if (!resolved) return fw::make_error(resolved.error());
  if (const auto ec = platform::remove_file(*resolved))
    return fw::make_error("Failed to delete file: " + platform::os_error_text(ec));
  return {};
}

// Keeps the file in the recordings folder and returns its new path. Everything is checked before
// the move, so an error from any check leaves the file under its old name.
fw::Result<std::string> rename_recording(const std::string& old_path, const std::string& new_name) {
  if (!platform::entry_exists(old_path)) return fw::make_error("File does not exist");
  if (!has_mp3_extension(old_path)) return fw::make_error("Only MP3 files can be renamed");
  const fs::path dir = get_recordings_dir();
  auto resolved_old = ensure_within_dir(dir, old_path);
  if (!resolved_old) return fw::make_error(resolved_old.error());

  auto stem = new_stem(new_name);
  if (!stem) return fw::make_error(stem.error());
  // Always the lower-case extension, the one that list_recordings looks for.
  const std::string file_name = *stem + ".mp3";
  // Renaming to the present name succeeds without a move. Further down, the look for an existing
  // entry would find the file itself and refuse.
  if (resolved_old->filename().native() == file_name) return old_path;

  const fs::path new_path = dir / file_name;
  std::error_code ec;
  // The parent is resolved rather than the new path, because canonical needs an entry that exists
  // and the new file does not yet. Both sides of the comparison are resolved, so a symbolic link
  // on the way to the folder makes no difference.
  const fs::path resolved_parent = fs::canonical(new_path.parent_path(), ec);
  if (ec) return fw::make_error("Failed to resolve parent: " + platform::os_error_text(ec));
  const fs::path resolved_dir = fs::canonical(dir, ec);
  if (ec) return fw::make_error(platform::os_error_text(ec));
  if (!ensure_within_dir(resolved_dir, resolved_parent))
    return fw::make_error("Resolved path is outside the recordings directory");

  if (platform::entry_exists(new_path)) return fw::make_error(already_exists(*stem));
  // The name may be taken between the look and the move (a conversion finishing); that file is kept.
  if (const auto moved = platform::rename_no_replace(*resolved_old, new_path)) {
    // The name was free at the look above but taken by the time of the move, so the caller gets
    // the same text as there.
    if (moved == std::errc::file_exists) return fw::make_error(already_exists(*stem));
    return fw::make_error("Failed to rename file: " + platform::os_error_text(moved));
  }
  // An empty string here still means that the file was renamed; only its path cannot be given as
  // UTF-8.
  return is_valid_utf8(new_path.native()) ? new_path.native() : std::string();
}

fw::Result<double> file_size_mb(const std::string& file_path) {
  std::error_code ec;
  const auto size = fs::file_size(file_path, ec);
  if (ec) return fw::make_error("Failed to get file metadata: " + platform::os_error_text(ec));
  // A file of 1572864 bytes gives 1.5.
  return static_cast<double>(size) / kBytesPerMiB;
}

fw::Status open_recordings_folder(const std::string& opener) {
  auto opened = platform::open_folder(get_recordings_dir(), opener);
  if (!opened) return fw::make_error("Failed to open folder: " + opened.error());
  return {};
}

fw::Status show_recording_in_folder(const std::string& file_path, const std::string& opener) {
  auto resolved = ensure_within_dir(get_recordings_dir(), file_path);
  // A path that does not resolve inside the folder is no error here: the folder itself is opened
  // instead.
  if (!resolved) return open_recordings_folder(opener);
  auto shown = platform::reveal_in_file_manager(*resolved, opener);
  if (!shown) return fw::make_error("Failed to open folder: " + shown.error());
  return {};
}

// Empty when the folder's path is not valid UTF-8.
std::string recordings_dir_path() {
  const std::string path = get_recordings_dir().native();
  return is_valid_utf8(path) ? path : std::string();
}

fw::Result<double> available_disk_space_gb() {
  const fs::path dir = get_recordings_dir();
  std::error_code ignored;
  // The folder is created first so that there is an entry to ask the volume about. A failure to
  // create it is not reported; only the query's own error is.
  fs::create_directories(dir, ignored);
  const auto free_bytes = platform::free_bytes_of_volume(dir);
  if (!free_bytes) return fw::make_error("Failed to get disk space: " + free_bytes.error());
  // With 5368709120 bytes free this gives 5.0.
  return static_cast<double>(*free_bytes) / kBytesPerGiB;
}

}  // namespace quellary::recording
