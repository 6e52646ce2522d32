#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "framework/call_bytes.h"
#include "framework/plugins/fs/path_access.h"
#include "framework/result.h"

// The byte-level work of the file-system commands, on paths that `access` has judged. Each one reaches its
// path through `access` (a walk that follows no link, then the check of what was opened), so what it touches
// is what was judged. Every error text is a fixed English prefix naming the path as the page wrote it and
// then the system's own error ("... (os error N)"); a path that changed under the call into something out of
// reach is refused as not allowed.
namespace fw::plugins::file_system {

// The most that read_whole_file holds of one file. The content is held whole, and the answer that carries it
// may take several times as much again (text escaped for JSON), so a larger one is refused rather than let
// one call take the program's memory. Far more than any text the page reads; a regular file that the page
// reads as bytes is read from the file itself (open_regular_file), whatever its size.
inline constexpr std::size_t kMaxHeldFileBytes = std::size_t{64} << 20;

// The whole content of a file, read into one buffer sized from the file's length (a file that grows meanwhile
// is read to its end all the same), when it is no larger than kMaxHeldFileBytes.
Result<std::string> read_whole_file(const PathAccess& access, const JudgedPath& path);

// A regular file opened for its content to be read by the page's side, with its length now; nullopt for what
// is no regular file (a pipe, a device), which has no length to hand over and is read with read_whole_file.
Result<std::optional<FileBytes>> open_regular_file(const PathAccess& access, const JudgedPath& path);

// Replaces the content of `target` as one step: the bytes go to a temporary file in the same folder, which is
// flushed to the disk and then renamed over the target. A failure at any point removes the temporary file and
// leaves the old content, or the absence of a file, as it was. A link at the path the page gave is written
// through (it was judged by where it leads): its final target gets the content and the link stays.
Result<void> replace_file(const PathAccess& access, const JudgedPath& target, const CallBody& bytes);

// Appends to the end of `path`, creating it unless `create` is false. A failed write cuts the file back to
// its old length, so a failure never leaves part of the new bytes behind.
Result<void> append_to_file(const PathAccess& access, const JudgedPath& path, const CallBody& bytes,
                            bool create);

// Copies the content and permission bits of file `from` over `to` the way replace_file writes: a failed copy
// leaves an existing `to` untouched.
Result<void> copy_whole_file(const PathAccess& access, const JudgedPath& from, const JudgedPath& to);

// One folder, as the system's mkdir makes it (an existing entry of that name is an error), at a judged entry.
Result<void> make_directory(const PathAccess& access, const JudgedPath& entry);
// The folder at a judged path and the missing ones on the way, each made and opened as its own step. An
// existing folder is fine; an existing file of that name is not the folder asked for. A path too long for the
// system to name is refused before any folder is made.
Result<void> make_directories(const PathAccess& access, const JudgedPath& target);

// Whether something exists at `path`, links followed. A link that leads nowhere does not count.
Result<bool> path_exists(const PathAccess& access, const JudgedPath& path);

// Removes a judged entry: a file or a link (never what it leads to), an empty folder, or with `recursive` a
// folder and all it holds. A tree goes only when every entry below it is within reach too, so that a folder
// inside the scope cannot take hidden folders or the targets of links out of reach with it; nothing is
// removed when an entry is refused, when the folder cannot be read through, or when it holds folders nested
// deeper than kMaxTreeDepth (tree_walk.h).
Result<void> remove_entry(const PathAccess& access, const JudgedPath& entry, bool recursive);

// Renames one judged entry to another, replacing what is there like the system's rename.
Result<void> rename_entry(const PathAccess& access, const JudgedPath& from, const JudgedPath& to);

}  // namespace fw::plugins::file_system
