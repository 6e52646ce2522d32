#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "platform/os/file_lock.h"
#include "platform/os/linux/unique_fd.h"
#include "platform/os/os_error.h"

namespace quellary::platform {
namespace {

int open_flags(FileLock::Open how) {
  // Read-only is enough for a lock, and never truncates what another is writing.
  constexpr int kCommon = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  switch (how) {
    case FileLock::Open::create_new:
      return kCommon | O_CREAT | O_EXCL;
    case FileLock::Open::create_or_open:
      return kCommon | O_CREAT;
    case FileLock::Open::open_existing:
      return kCommon;
  }
  return kCommon;
}

// Whether the path still names the file open at `fd`: another holder may have removed it, and someone else
// put a new file there, between the open and the lock.
bool path_names(const std::filesystem::path& path, int fd) {
  struct stat open_file {};
  struct stat named {};
  if (::fstat(fd, &open_file) != 0 || ::lstat(path.c_str(), &named) != 0) return false;
  return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

}  // namespace

base::Result<std::optional<FileLock>> FileLock::acquire(const std::filesystem::path& path, Open how) {
  UniqueFd fd(::open(path.c_str(), open_flags(how), 0644));
  if (!fd.valid()) {
    const int error = errno;
    // Something of that name, a link included, where a new file was asked for; or nothing, where an existing
    // one was.
    const bool taken = error == EEXIST || error == ELOOP || (how == Open::open_existing && error == ENOENT);
    if (taken) return std::optional<FileLock>();
    return base::make_error(os_error_text(error));
  }
  // flock, not fcntl: a lock of the open file itself, which another open of the same file in this process
  // does not share and whose close does not drop.
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return std::optional<FileLock>();
    return base::make_error(last_os_error_text());
  }
  if (!path_names(path, fd.get())) return std::optional<FileLock>();
  return std::optional<FileLock>(FileLock(fd.release()));
}

FileLock::FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    // Closing the descriptor releases the lock.
    UniqueFd old(static_cast<int>(std::exchange(handle_, std::exchange(other.handle_, -1))));
  }
  return *this;
}

FileLock::~FileLock() { UniqueFd old(static_cast<int>(handle_)); }

}  // namespace quellary::platform
