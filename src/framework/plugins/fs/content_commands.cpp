/*
 * Carries out the commands that read or write the whole content of a file. Each takes its
 * arguments from the call, has PathAccess judge the path, and passes the judged path to the
 * functions of file_io.h, whose errors go back to the page unchanged.
 */
#include "framework/plugins/fs/file_io.h"
#include "framework/plugins/fs/fs_arguments.h"
#include "framework/plugins/fs/fs_commands.h"
#include "framework/plugins/fs/path_access.h"
#include "framework/plugins/fs/path_text.h"
#include "platform/text/utf8.h"

namespace fw::plugins::file_system {
namespace {

// write_file and write_text_file differ only in how the page hands over the content.
Result<Reply> write_contents(const Invoke& invoke, const PathAccess& access, bool as_text) {
  // The arguments are all read before the path is judged, so a malformed call ends before the
  // target is opened.
  FsArguments args(invoke.call);
  auto path = args.path("path");
  if (!path) return Error{path.error()};
  auto append = args.option("append", false);
  if (!append) return Error{append.error()};
  auto create = args.option("create", true);
  if (!create) return Error{create.error()};
  auto contents = as_text ? args.text_to_write() : args.bytes_to_write();
  if (!contents) return Error{contents.error()};
  auto target = access.judge(*path, Names::target);
  if (!target) return Error{target.error()};

  // Appending passes create on to the open itself, so it needs no separate check for the file.
  if (*append) {
    if (auto done = append_to_file(access, *target, **contents, *create); !done) return Error{done.error()};
    return Reply{};
  }
  // replace_file makes a missing file by itself and knows nothing of create, so create set to
  // false has to be enforced here.
  if (!*create) {
    auto present = path_exists(access, *target);
    if (!present) return Error{present.error()};
    if (!*present) return make_error("Failed to write " + path_text(*path) + ": the file does not exist");
  }
  if (auto done = replace_file(access, *target, **contents); !done) return Error{done.error()};
  return Reply{};
}

}  // namespace

Result<Reply> read_file(const Invoke& invoke, const PathAccess& access) {
  auto path = reachable_path(invoke, access, "path");
  if (!path) return Error{path.error()};
  auto bytes = read_whole_file(access, *path);
  if (!bytes) return Error{bytes.error()};
  // The bytes travel beside the JSON value, which stays null.
  return Reply{Json(), std::move(*bytes)};
}

Result<Reply> read_text_file(const Invoke& invoke, const PathAccess& access) {
  auto path = reachable_path(invoke, access, "path");
  if (!path) return Error{path.error()};
  auto bytes = read_whole_file(access, *path);
  if (!bytes) return Error{bytes.error()};
  // A JSON string must hold valid Unicode, so the bytes go through utf8_lossy first; read_file is
  // the one that returns them as they are.
  return Reply{Json(quellary::platform::utf8_lossy(*bytes)), std::nullopt};
}

Result<Reply> write_file(const Invoke& invoke, const PathAccess& access) {
  return write_contents(invoke, access, false);
}

Result<Reply> write_text_file(const Invoke& invoke, const PathAccess& access) {
  return write_contents(invoke, access, true);
}

}  // namespace fw::plugins::file_system
