#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "framework/plugins/fs/path_access.h"
#include "framework/result.h"

// The byte-level work of the file-system commands, on paths that `access` has judged. Each one reaches its
// path through `access` (a walk that follows no link, then the check of what was opened), so what it touches
// is what was judged. Every error text is a fixed English prefix naming the path as the page wrote it and
// then the system's own error ("... (os error N)"); a path that changed under the call into something out of
// reach is refused as not allowed.
namespace fw::plugins::file_system {

// The whole content of a file, read into one buffer sized from the file's length (a file that grows meanwhile
// is read to its end all the same).
Result<std::string> read_whole_file(const PathAccess& access, const JudgedPath& path);

// Replaces the content of `target` as one step: the bytes go to a temporary file in the same folder, which is
// flushed to the disk and then renamed over the target. A failure at any point removes the temporary file and
// leaves the old content, or the absence of a file, as it was. A link at the path the page gave is written
// through (it was judged by where it leads): its final target gets the content and the link stays.
Result<void> replace_file(const PathAccess& access, const JudgedPath& target, std::string_view bytes);

// Appends to the end of `path`, creating it unless `create` is false. A failed write cuts the file back to
// its old length, so a failure never leaves part of the new bytes behind.
Result<void> append_to_file(const PathAccess& access, const JudgedPath& path, std::string_view bytes,
                            bool create);

// Copies the content and permission bits of file `from` over `to` the way replace_file writes: a failed copy
// leaves an existing `to` untouched.
Result<void> copy_whole_file(const PathAccess& access, const JudgedPath& from, const JudgedPath& to);

// One folder, as the system's mkdir makes it (an existing entry of that name is an error), at a judged entry.
Result<void> make_directory(const PathAccess& access, const JudgedPath& entry);
// The folder at a judged path and the missing ones on the way, each made and opened as its own step. An
// existing folder is fine; an existing file of that name is not the folder asked for.
Result<void> make_directories(const PathAccess& access, const JudgedPath& target);

// Whether something exists at `path`, links followed. A link that leads nowhere does not count.
Result<bool> path_exists(const PathAccess& access, const JudgedPath& path);

// Removes a judged entry: a file or a link (never what it leads to), an empty folder, or with `recursive` a
// folder and all it holds. A tree goes only when every entry below it is within reach too, so that a folder
// inside the scope cannot take hidden folders or the targets of links out of reach with it; nothing is
// removed when an entry is refused, or when the folder cannot be read through.
Result<void> remove_entry(const PathAccess& access, const JudgedPath& entry, bool recursive);

// Renames one judged entry to another, replacing what is there like the system's rename.
Result<void> rename_entry(const PathAccess& access, const JudgedPath& from, const JudgedPath& to);

}  // namespace fw::plugins::file_system
