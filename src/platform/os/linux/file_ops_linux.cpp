/*
 * Carries out whole-file writes, exclusive creation, non-replacing renames, deletion and single
 * reads with direct system calls. Descriptors are held by UniqueFd, so early returns close them
 * too. Errors travel through errno, which has to be captured before another call can change it.
 */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/file_ops.h"
#include "platform/os/linux/unique_fd.h"
#include "platform/os/os_error.h"

namespace quellary::platform {
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

}  // namespace

std::error_code write_whole_file(const std::filesystem::path& path, std::span<const std::uint8_t> data) {
  UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (file.get() < 0) return last_error();
  std::size_t written = 0;
  // A write may take fewer bytes than asked, so the loop goes on from where the last one stopped;
  // an interrupted call is repeated.
  while (written < data.size()) {
    const ssize_t n = ::write(file.get(), data.data() + written, data.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    written += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write at close, so its result decides success here.
  return file.close() ? std::error_code{} : last_error();
}

base::Result<bool> create_new_file(const std::filesystem::path& path) {
  UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (file.get() >= 0) return true;
  if (errno == EEXIST) return false;
  return base::make_error(last_os_error_text());
}

std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  // These two codes mean the flag is unsupported and lead to the fallback. Others, EEXIST
  // included, are final.
  if (errno != EINVAL && errno != ENOSYS) return last_error();
  // A file system without the no-replace flag: a hard link fails when the target exists, then the old name
  // goes. Recordings are files, so a link always serves where it is allowed at all.
  if (::link(from.c_str(), to.c_str()) != 0) return last_error();
  // When the old name cannot go, the new one is withdrawn, so that the file is not left under two
  // names. The error is saved first because the second unlink may overwrite errno.
  if (::unlink(from.c_str()) != 0) {
    const auto error = last_error();
    ::unlink(to.c_str());
    return error;
  }
  return {};
}

std::error_code remove_file(const std::filesystem::path& path) {
  return ::unlink(path.c_str()) == 0 ? std::error_code{} : last_error();
}

std::optional<std::vector<std::uint8_t>> read_once(const std::filesystem::path& path, std::size_t count) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) return std::nullopt;
  std::vector<std::uint8_t> bytes(count, 0);
  ssize_t n;
  do {
    n = ::read(file.get(), bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  // Asked for 16 bytes with 5 available, this keeps 5. End of file and a failed read both give an
  // empty vector, not nullopt.
  bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return bytes;
}

}  // namespace quellary::platform
