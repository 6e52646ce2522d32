#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "base/result.h"

namespace quellary::platform {

// What a folder listing tells about one entry.
struct EntryInfo {
  std::uint64_t size = 0;
  // The creation (birth) time where the file system records one, else the last modification time: a file
  // that was never changed after it was written shows the moment it was written either way.
  std::chrono::system_clock::time_point created;
};

// Whether an entry exists at `path`: its metadata can be read, links followed (a file, a folder, or a link
// whose target can be reached).
bool entry_exists(const std::filesystem::path& path);

// The entry itself, a link not followed, as a listing reports it. The error is the system's text.
base::Result<EntryInfo> entry_info(const std::filesystem::path& path);

// The final absolute path of the existing file or folder that `path` names, links followed: the system's
// canonical form of it. The error is the system's text (a path holding a NUL character is invalid).
base::Result<std::filesystem::path> resolve_final_path(const std::filesystem::path& path);

// The bytes an unprivileged user may still write on the volume that holds `path`. The error is the system's
// text.
base::Result<std::uint64_t> free_bytes_of_volume(const std::filesystem::path& path);

}  // namespace quellary::platform
