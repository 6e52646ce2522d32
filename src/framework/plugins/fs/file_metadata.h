#pragma once

#include "framework/json.h"
#include "framework/plugins/fs/path_access.h"
#include "framework/result.h"

namespace fw::plugins::file_system {

enum class Links { follow, not_follow };

// What the page learns about one entry: {isFile, isDirectory, isSymlink, size, mtime, atime, birthtime,
// readonly, mode}. Times are milliseconds since 1970, or null where the file system keeps none; `mode` is the
// system's full mode word (type and permission bits); `readonly` means no one has a write bit.
// `path` was judged as a target (Links::follow) or as an entry (Links::not_follow).
Result<Json> entry_metadata(const PathAccess& access, const JudgedPath& path, Links links);

// A folder's entries, [{name, isFile, isDirectory, isSymlink}], sorted by name in byte order. A link shows
// as a link and also as what it leads to (a file or a folder), like a file manager shows it; a link that
// leads nowhere is neither.
Result<Json> folder_entries(const PathAccess& access, const JudgedPath& folder);

}  // namespace fw::plugins::file_system
