/*
 * Finds or creates a per-user folder for runtime files, under XDG_RUNTIME_DIR when that is an
 * absolute path and otherwise under a folder in the temporary directory. The requested folder, and
 * the fallback parent before it, pass through ensure_private_dir, which creates and then checks.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/os/os_error.h"
#include "platform/os/runtime_dir.h"

namespace quellary::platform {
namespace {

// The user's own folder, closed to everybody else; a link or a foreign owner is refused.
base::Status usable_private_dir(const std::filesystem::path& dir) {
  struct stat info {};
  if (::lstat(dir.c_str(), &info) != 0)
    return base::make_error("Cannot read " + dir.string() + ": " + last_os_error_text());
  if (!S_ISDIR(info.st_mode)) return base::make_error(dir.string() + " is not a folder");
  if (info.st_uid != ::geteuid()) return base::make_error(dir.string() + " belongs to another user");
  // No group or other permission bit may be set: 0700 passes, while 0750 leaves 050 and is
  // refused.
  if ((info.st_mode & 077) != 0) return base::make_error(dir.string() + " is open to other users");
  return {};
}

base::Result<std::filesystem::path> ensure_private_dir(const std::filesystem::path& dir) {
  // A folder left by an earlier run is fine, so EEXIST goes on to the check below. One level is
  // created; the parent must exist.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return base::make_error("Cannot create " + dir.string() + ": " + last_os_error_text());
  }
  if (auto usable = usable_private_dir(dir); !usable) return base::make_error(usable.error());
  return dir;
}

}  // namespace

base::Result<std::filesystem::path> user_runtime_dir(std::string_view folder_name) {
  std::filesystem::path base;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    base = runtime;
  } else {
    // The user's id in the name keeps users of the same temporary directory apart.
    auto shared = ensure_private_dir(std::filesystem::temp_directory_path() /
                                     ("quellary-runtime-" + std::to_string(::geteuid())));
    if (!shared) return shared;
    base = *shared;
  }
  return ensure_private_dir(base / std::string(folder_name));
}

}  // namespace quellary::platform
