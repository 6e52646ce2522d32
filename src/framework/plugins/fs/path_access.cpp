#include "framework/plugins/fs/path_access.h"

#include <system_error>

#include "framework/plugins/fs/fs_arguments.h"
#include "framework/plugins/fs/path_text.h"
#include "platform/os/os_error.h"

namespace fw::plugins::file_system {

namespace fs = std::filesystem;

std::string path_not_allowed(const fs::path& path) { return "Path not allowed: " + path_text(path); }

bool PathAccess::allows(const fs::path& path) const { return scope_.allows(path) || picked_.allows(path); }

Status PathAccess::check(const fs::path& path) const {
  if (!allows(path)) return make_error(path_not_allowed(path));
  return {};
}

Status PathAccess::check_tree(const fs::path& folder) const {
  std::error_code ec;
  // Links inside are not followed: removing a link leaves its target alone, but the link is judged by where
  // it leads, which keeps this on the safe side.
  fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!allows(it->path())) return make_error(path_not_allowed(it->path()));
  }
  if (ec) {
    return make_error("Failed to read directory " + path_text(folder) + ": " +
                      quellary::platform::os_error_text(ec));
  }
  return {};
}

Result<fs::path> reachable_path(const Invoke& invoke, const PathAccess& access, std::string_view key) {
  auto path = FsArguments(invoke.call).path(key);
  if (!path) return path;
  if (auto allowed = access.check(*path); !allowed) return Error{allowed.error()};
  return path;
}

}  // namespace fw::plugins::file_system
