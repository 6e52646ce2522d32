#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/json.h"
#include "framework/result.h"
#include "platform/os/desktop_opener.h"

// The user's recordings: the MP3 files of the recordings folder, and what the page may do with them.
// Paths from the page go through the folder guard before anything touches them.
namespace quellary::recording {

// One MP3 file of the recordings folder as the page receives it. The JSON keys keep this order.
struct Recording {
  std::string id;        // the file name, extension included
  std::string filename;  // the same
  std::uint64_t size = 0;
  std::string created_at;  // local RFC 3339 text of the creation time
  std::string local_path;  // the folder path as built (unresolved), a separator, the file name
};

fw::Json to_json(const Recording& recording);
fw::Json to_json(const std::vector<Recording>& recordings);

// Newest first by the text of created_at, compared byte by byte; equal texts keep their order.
void sort_newest_first(std::vector<Recording>& recordings);

// Every entry of the folder whose extension is exactly "mp3", newest first by the text of created_at (a
// stable sort, so equal texts keep the listing's order).
fw::Result<std::vector<Recording>> list_recordings();

// Deletes an MP3 inside the recordings folder.
fw::Status delete_recording(const std::string& file_path);

// Renames an MP3 inside the recordings folder to the cleaned `new_name` plus ".mp3", never over an existing
// file. Returns the new path (or `old_path` unchanged when the name is the one it has).
fw::Result<std::string> rename_recording(const std::string& old_path, const std::string& new_name);

// The size of any file, in MiB (bytes / 2^20), not rounded.
fw::Result<double> file_size_mb(const std::string& file_path);

// Opens the recordings folder in the file manager.
fw::Status open_recordings_folder(const std::string& opener = platform::kDesktopOpener);

// Shows a recording selected in the file manager; a path that is not a recording opens the folder instead.
fw::Status show_recording_in_folder(const std::string& file_path,
                                    const std::string& opener = platform::kDesktopOpener);

// The recordings folder's path (created on the way), or an empty text when it is not valid UTF-8.
std::string recordings_dir_path();

// The free space of the volume that holds the recordings folder, in GiB (bytes / 2^30), not rounded.
fw::Result<double> available_disk_space_gb();

}  // namespace quellary::recording
