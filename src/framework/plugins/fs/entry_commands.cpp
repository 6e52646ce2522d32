#include <cerrno>
#include <system_error>

#include "framework/plugins/fs/file_io.h"
#include "framework/plugins/fs/file_metadata.h"
#include "framework/plugins/fs/fs_arguments.h"
#include "framework/plugins/fs/fs_commands.h"
#include "framework/plugins/fs/path_access.h"
#include "framework/plugins/fs/path_text.h"
#include "platform/os/os_error.h"

namespace fw::plugins::file_system {
namespace {

namespace fs = std::filesystem;

Error failure(std::string_view what, const fs::path& path, const std::error_code& ec) {
  return make_error("Failed to " + std::string(what) + " " + path_text(path) + ": " +
                    quellary::platform::os_error_text(ec));
}

Result<Reply> json_reply(Result<Json> value) {
  if (!value) return Error{value.error()};
  return Reply{std::move(*value), std::nullopt};
}

// Two path arguments, both well formed and both within reach.
Result<std::pair<fs::path, fs::path>> reachable_pair(const Invoke& invoke, const PathAccess& access,
                                                     std::string_view first_key,
                                                     std::string_view second_key) {
  FsArguments args(invoke.call);
  auto first = args.path(first_key);
  if (!first) return Error{first.error()};
  auto second = args.path(second_key);
  if (!second) return Error{second.error()};
  if (auto allowed = access.check(*first); !allowed) return Error{allowed.error()};
  if (auto allowed = access.check(*second); !allowed) return Error{allowed.error()};
  return std::pair{std::move(*first), std::move(*second)};
}

Result<Reply> metadata(const Invoke& invoke, const PathAccess& access, Links links) {
  auto path = reachable_path(invoke, access, "path");
  if (!path) return Error{path.error()};
  return json_reply(entry_metadata(*path, links));
}

}  // namespace

Result<Reply> exists(const Invoke& invoke, const PathAccess& access) {
  auto path = reachable_path(invoke, access, "path");
  if (!path) return Error{path.error()};
  auto present = path_exists(*path);
  if (!present) return Error{present.error()};
  return Reply{Json(*present), std::nullopt};
}

Result<Reply> stat(const Invoke& invoke, const PathAccess& access) {
  return metadata(invoke, access, Links::follow);
}

Result<Reply> lstat(const Invoke& invoke, const PathAccess& access) {
  return metadata(invoke, access, Links::not_follow);
}

Result<Reply> mkdir(const Invoke& invoke, const PathAccess& access) {
  auto recursive = FsArguments(invoke.call).option("recursive", false);
  if (!recursive) return Error{recursive.error()};
  auto path = reachable_path(invoke, access, "path");
  if (!path) return Error{path.error()};
  if (!*recursive) {
    if (auto made = make_directory(*path); !made) return Error{made.error()};
    return Reply{};
  }
  std::error_code ec;
  fs::create_directories(*path, ec);
  if (ec) return failure("create directory", *path, ec);
  // An existing file of that name is not the folder asked for.
  if (!fs::is_directory(*path, ec))
    return failure("create directory", *path, std::make_error_code(std::errc::file_exists));
  return Reply{};
}

Result<Reply> read_dir(const Invoke& invoke, const PathAccess& access) {
  auto path = reachable_path(invoke, access, "path");
  if (!path) return Error{path.error()};
  return json_reply(folder_entries(*path));
}

Result<Reply> remove(const Invoke& invoke, const PathAccess& access) {
  auto recursive = FsArguments(invoke.call).option("recursive", false);
  if (!recursive) return Error{recursive.error()};
  auto path = reachable_path(invoke, access, "path");
  if (!path) return Error{path.error()};

  std::error_code ec;
  const auto status = fs::symlink_status(*path, ec);
  if (status.type() == fs::file_type::not_found) {
    return failure("remove", *path, std::make_error_code(std::errc::no_such_file_or_directory));
  }
  if (ec) return failure("remove", *path, ec);
  if (fs::is_directory(status) && *recursive) {
    if (auto allowed = access.check_tree(*path); !allowed) return Error{allowed.error()};
    fs::remove_all(*path, ec);
  } else {
    // A folder goes only when it is empty; the system's error says so otherwise.
    fs::remove(*path, ec);
  }
  if (ec) return failure("remove", *path, ec);
  return Reply{};
}

Result<Reply> rename(const Invoke& invoke, const PathAccess& access) {
  auto paths = reachable_pair(invoke, access, "oldPath", "newPath");
  if (!paths) return Error{paths.error()};
  const auto& [from, to] = *paths;
  // Like the system's rename, an existing file (or empty folder) at the new name is replaced: that is what a
  // page that moves a file into place expects, and newPath is within reach, so it may be written anyway.
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) return failure("rename " + path_text(from) + " to", to, ec);
  return Reply{};
}

Result<Reply> copy_file(const Invoke& invoke, const PathAccess& access) {
  auto paths = reachable_pair(invoke, access, "fromPath", "toPath");
  if (!paths) return Error{paths.error()};
  if (auto done = copy_whole_file(paths->first, paths->second); !done) return Error{done.error()};
  return Reply{};
}

}  // namespace fw::plugins::file_system
