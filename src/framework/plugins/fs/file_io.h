#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "framework/call_bytes.h"
#include "framework/result.h"

// The byte-level work of the file-system commands. Every error text is a fixed English prefix naming the path
// and then the system's own error ("... (os error N)").
namespace fw::plugins::file_system {

// The whole content of a file, read into one buffer sized from the file's length (a file that grows meanwhile
// is read to its end all the same).
Result<std::string> read_whole_file(const std::filesystem::path& path);

// A regular file opened for its content to be read by the page's side, with its length now; nullopt for what
// is no regular file (a pipe, a device), which has no length to hand over and is read with read_whole_file.
Result<std::optional<FileBytes>> open_regular_file(const std::filesystem::path& path);

// Replaces the content of `target` as one step: the bytes go to a temporary file in the same folder, which is
// flushed to the disk and then renamed over the target. A failure at any point removes the temporary file and
// leaves the old content, or the absence of a file, as it was. A link at `target` is written through: its
// final target gets the content and the link stays.
Result<void> replace_file(const std::filesystem::path& target, const CallBody& bytes);

// Appends to the end of `path`, creating it unless `create` is false. A failed write cuts the file back to
// its old length, so a failure never leaves part of the new bytes behind.
Result<void> append_to_file(const std::filesystem::path& path, const CallBody& bytes, bool create);

// Copies the content and permission bits of file `from` over `to` the way replace_file writes: a failed copy
// leaves an existing `to` untouched.
Result<void> copy_whole_file(const std::filesystem::path& from, const std::filesystem::path& to);

// One folder, as the system's mkdir makes it: an existing entry of that name is an error.
Result<void> make_directory(const std::filesystem::path& path);

// Whether something exists at `path`, links followed. A link that leads nowhere does not count.
Result<bool> path_exists(const std::filesystem::path& path);

}  // namespace fw::plugins::file_system
