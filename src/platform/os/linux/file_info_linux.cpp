/*
 * Answers questions about paths straight from the system: whether an entry exists, its size and
 * creation time, its resolved path and the free space on its volume. The functions share no state
 * and may be called in any order. Failures come back as the system's error text, except in
 * entry_exists, where a failed stat reads as absent. entry_info describes a link itself, while
 * entry_exists follows it, so a dangling link has info but does not exist.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <memory>

#include "platform/os/file_info.h"
#include "platform/os/os_error.h"

namespace quellary::platform {
namespace {

std::chrono::system_clock::time_point to_time_point(const struct statx_timestamp& t) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(t.tv_sec) +
                                                                      std::chrono::nanoseconds(t.tv_nsec)));
}

}  // namespace

bool entry_exists(const std::filesystem::path& path) {
  // A name with a NUL in it names nothing: the system would see only the part before it.
  if (path.native().find('\0') != std::string::npos) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

base::Result<EntryInfo> entry_info(const std::filesystem::path& path) {
  struct statx sx {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
              STATX_SIZE | STATX_BTIME | STATX_MTIME, &sx) != 0)
    return base::make_error(last_os_error_text());
  EntryInfo info;
  info.size = sx.stx_size;
  // A file system may keep no birth time. The returned mask then lacks STATX_BTIME, and the
  // modification time stands in.
  info.created = to_time_point((sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime);
  return info;
}

base::Result<std::filesystem::path> resolve_final_path(const std::filesystem::path& path) {
  const std::string& native = path.native();
  if (native.find('\0') != std::string::npos) return base::make_error(os_error_text(EINVAL));
  // Given a null buffer, realpath allocates the result with malloc, hence free as the deleter.
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(native.c_str(), nullptr), &::free);
  if (!resolved) return base::make_error(last_os_error_text());
  return std::filesystem::path(resolved.get());
}

base::Result<std::uint64_t> free_bytes_of_volume(const std::filesystem::path& path) {
  struct statvfs vfs {};
  if (::statvfs(path.c_str(), &vfs) != 0) return base::make_error(last_os_error_text());
  // f_bavail counts units of f_frsize and leaves out blocks reserved for root: 1000 units of 4096
  // give 4096000 bytes.
  return static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
}

}  // namespace quellary::platform
