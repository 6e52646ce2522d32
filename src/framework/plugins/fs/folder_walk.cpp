#include "framework/plugins/fs/folder_walk.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace fw::plugins::file_system {
namespace {

namespace fs = std::filesystem;
using quellary::platform::UniqueFd;

constexpr int kStepFlags = O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

int open_error(int folder, const std::string& name, int errnum) {
  if (errnum != ELOOP && errnum != ENOTDIR && errnum != EMLINK) return errnum;
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
    return kLinkOnTheWay;
  }
  return errnum;
}

OpenedFolder walk_to_folder(const fs::path& resolved, Missing missing, int flags) {
  OpenedFolder out;
  if (!resolved.is_absolute()) {
    out.error = EINVAL;
    return out;
  }
  const fs::path relative = resolved.relative_path();
  auto it = relative.begin();
  const auto end = relative.end();
  UniqueFd current(::open("/", (it == end ? flags : O_PATH) | kStepFlags));
  if (!current.valid()) {
    out.error = errno;
    return out;
  }
  for (; it != end; ++it) {
    const std::string name = it->native();
    if (name.empty()) continue;
    // A resolved path never climbs; one that does was not judged in this form.
    if (name == "." || name == "..") {
      out.error = EINVAL;
      return out;
    }
    const bool last = std::next(it) == end;
    const int step = (last ? flags : O_PATH) | kStepFlags;
    UniqueFd next(::openat(current.get(), name.c_str(), step));
    if (!next.valid() && errno == ENOENT && missing == Missing::create) {
      // Someone else may make it at the same moment; what stands there is opened and checked all the same.
      if (::mkdirat(current.get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
        out.error = errno;
        return out;
      }
      next.reset(::openat(current.get(), name.c_str(), step));
    }
    if (!next.valid()) {
      out.error = open_error(current.get(), name, errno);
      return out;
    }
    current = std::move(next);
  }
  out.fd = std::move(current);
  return out;
}

std::optional<fs::path> opened_path(int fd) {
  std::error_code ec;
  fs::path target = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  if (ec || !target.is_absolute()) return std::nullopt;
  return target;
}

}  // namespace fw::plugins::file_system
