#include "framework/plugins/fs/file_io.h"
#include "framework/plugins/fs/file_metadata.h"
#include "framework/plugins/fs/fs_arguments.h"
#include "framework/plugins/fs/fs_commands.h"
#include "framework/plugins/fs/path_access.h"

namespace fw::plugins::file_system {
namespace {

Result<Reply> json_reply(Result<Json> value) {
  if (!value) return Error{value.error()};
  return Reply{std::move(*value), std::nullopt};
}

Result<Reply> done(Status status) {
  if (!status) return Error{status.error()};
  return Reply{};
}

// Two path arguments, both well formed and both within reach.
Result<std::pair<JudgedPath, JudgedPath>> reachable_pair(const Invoke& invoke, const PathAccess& access,
                                                         std::string_view first_key,
                                                         std::string_view second_key, Names first_names,
                                                         Names second_names) {
  FsArguments args(invoke.call);
  auto first = args.path(first_key);
  if (!first) return Error{first.error()};
  auto second = args.path(second_key);
  if (!second) return Error{second.error()};
  auto first_judged = access.judge(*first, first_names);
  if (!first_judged) return Error{first_judged.error()};
  auto second_judged = access.judge(*second, second_names);
  if (!second_judged) return Error{second_judged.error()};
  return std::pair{std::move(*first_judged), std::move(*second_judged)};
}

Result<Reply> metadata(const Invoke& invoke, const PathAccess& access, Links links) {
  auto path = reachable_path(invoke, access, "path", links == Links::follow ? Names::target : Names::entry);
  if (!path) return Error{path.error()};
  return json_reply(entry_metadata(access, *path, links));
}

}  // namespace

Result<Reply> exists(const Invoke& invoke, const PathAccess& access) {
  auto path = reachable_path(invoke, access, "path");
  if (!path) return Error{path.error()};
  auto present = path_exists(access, *path);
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
  // One folder is made at the entry itself, as the system's mkdir does; a whole chain is made where the path
  // leads, through the links on its way.
  auto path = reachable_path(invoke, access, "path", Names::entry);
  if (!path) return Error{path.error()};
  if (!*recursive) return done(make_directory(access, *path));
  auto target = access.judge(path->asked, Names::target);
  if (!target) return Error{target.error()};
  return done(make_directories(access, *target));
}

Result<Reply> read_dir(const Invoke& invoke, const PathAccess& access) {
  auto path = reachable_path(invoke, access, "path");
  if (!path) return Error{path.error()};
  return json_reply(folder_entries(access, *path));
}

Result<Reply> remove(const Invoke& invoke, const PathAccess& access) {
  auto recursive = FsArguments(invoke.call).option("recursive", false);
  if (!recursive) return Error{recursive.error()};
  auto path = reachable_path(invoke, access, "path", Names::entry);
  if (!path) return Error{path.error()};
  return done(remove_entry(access, *path, *recursive));
}

Result<Reply> rename(const Invoke& invoke, const PathAccess& access) {
  // Like the system's rename, an existing file (or empty folder) at the new name is replaced: that is what a
  // page that moves a file into place expects, and newPath is within reach, so it may be written anyway.
  auto paths = reachable_pair(invoke, access, "oldPath", "newPath", Names::entry, Names::entry);
  if (!paths) return Error{paths.error()};
  return done(rename_entry(access, paths->first, paths->second));
}

Result<Reply> copy_file(const Invoke& invoke, const PathAccess& access) {
  auto paths = reachable_pair(invoke, access, "fromPath", "toPath", Names::target, Names::target);
  if (!paths) return Error{paths.error()};
  return done(copy_whole_file(access, paths->first, paths->second));
}

}  // namespace fw::plugins::file_system
