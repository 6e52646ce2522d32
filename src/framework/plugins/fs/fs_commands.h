#pragma once

#include <optional>
#include <string>

#include "framework/app.h"
#include "framework/call_bytes.h"
#include "framework/json.h"
#include "framework/plugins/fs/path_access.h"
#include "framework/result.h"

// The file-system commands. Each reads its arguments, checks every path it will touch against the page's
// reach and only then acts, so a refused call has changed nothing.
namespace fw::plugins::file_system {

// A JSON value, or raw bytes that the page receives as an ArrayBuffer: held here, or left in an open file.
struct Reply {
  Json value;
  std::optional<std::string> bytes;
  std::optional<FileBytes> file = std::nullopt;
};

using Command = Result<Reply> (*)(const Invoke& invoke, const PathAccess& access);

// File contents.
Result<Reply> read_file(const Invoke& invoke, const PathAccess& access);
Result<Reply> read_text_file(const Invoke& invoke, const PathAccess& access);
Result<Reply> write_file(const Invoke& invoke, const PathAccess& access);
Result<Reply> write_text_file(const Invoke& invoke, const PathAccess& access);

// Entries and folders.
Result<Reply> exists(const Invoke& invoke, const PathAccess& access);
Result<Reply> stat(const Invoke& invoke, const PathAccess& access);
Result<Reply> lstat(const Invoke& invoke, const PathAccess& access);
Result<Reply> mkdir(const Invoke& invoke, const PathAccess& access);
Result<Reply> read_dir(const Invoke& invoke, const PathAccess& access);
Result<Reply> remove(const Invoke& invoke, const PathAccess& access);
Result<Reply> rename(const Invoke& invoke, const PathAccess& access);
Result<Reply> copy_file(const Invoke& invoke, const PathAccess& access);

}  // namespace fw::plugins::file_system
