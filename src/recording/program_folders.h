#pragma once

#include <filesystem>
#include <optional>

#include "framework/result.h"

// The program data folder, its recordings and temporary upload folders, and the containment guard
// that the commands run on paths from the web interface.
namespace quellary::recording {

// The program data folder: the local application-data folder (on Linux $XDG_DATA_HOME, else ~/.local/share),
// then "Quellary"; "./Quellary" (relative, unresolved) when that folder cannot be obtained. Not created.
std::filesystem::path program_data_dir();

// The recordings folder: program data folder, then "recordings". Created with every missing parent on every
// call; a failure to create it is ignored and the unresolved path is returned all the same. Never fails.
std::filesystem::path get_recordings_dir();

// The temporary upload folder: program data folder, then ".temp". Same rules as get_recordings_dir.
std::filesystem::path get_temp_dir();

// Resolves base and path to their final absolute forms (links followed; both must exist) and returns the
// resolved path when the resolved base's components are a leading run of its components (whole components;
// the base itself is inside). Errors, exactly one of:
//   "Failed to resolve base dir: " + OS error text
//   "Failed to resolve path: " + OS error text      (also for a path that names nothing)
//   "Path is outside the allowed directory"
// No other effect. A path or base holding a NUL character fails to resolve with EINVAL.
fw::Result<std::filesystem::path> ensure_within_dir(const std::filesystem::path& base,
                                                    const std::filesystem::path& path);

namespace detail {
// The program data folder for a given answer of the local application-data query (nullopt: the query
// failed). Exposed for the tests of the "." fallback.
std::filesystem::path program_data_dir_for(const std::optional<std::filesystem::path>& local_app_data);
}  // namespace detail

}  // namespace quellary::recording
