// POSIX file access; the calls work on descriptors so that every failure carries the system's own error.
#include "framework/plugins/fs/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <random>
#include <stdexcept>
#include <utility>

#include "framework/plugins/fs/path_text.h"
#include "framework/scope/path_scope.h"
#include "platform/os/linux/unique_fd.h"
#include "platform/os/os_error.h"

namespace fw::plugins::file_system {
namespace {

namespace fs = std::filesystem;
using quellary::platform::UniqueFd;

// Big enough that copying a long recording takes few calls, small enough to sit on any worker's heap.
constexpr std::size_t kCopyChunk = 1 << 20;
// Tried names before a temporary file is given up; a clash needs another writer in the same folder.
constexpr int kTempNameAttempts = 16;

Error failure(std::string_view what, const fs::path& path, std::string_view reason) {
  return make_error("Failed to " + std::string(what) + " " + path_text(path) + ": " + std::string(reason));
}

Error failure(std::string_view what, const fs::path& path, int errnum) {
  return failure(what, path, quellary::platform::os_error_text(errnum));
}

// 0: done; otherwise the errno of the write that failed.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// How many bytes one read gave: the count, 0 at the end, or -1 with errno set.
ssize_t read_some(int fd, char* into, std::size_t count) {
  ssize_t n;
  do {
    n = ::read(fd, into, count);
  } while (n < 0 && errno == EINTR);
  return n;
}

// A new file beside the one it will replace, removed again unless it is committed.
class TempFile {
 public:
  static Result<TempFile> create_beside(const fs::path& target, mode_t mode, std::string_view what) {
    std::random_device entropy;
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(entropy()));
      fs::path path =
          target.parent_path() /
          std::string(".").append(target.filename().string()).append(".").append(suffix).append(".tmp");
      UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode));
      if (fd.valid()) return TempFile(std::move(path), std::move(fd));
      if (errno != EEXIST) return failure(what, target, errno);
    }
    return failure(what, target, EEXIST);
  }

  TempFile(TempFile&& other) noexcept
      : path_(std::move(other.path_)), fd_(std::move(other.fd_)), done_(std::exchange(other.done_, true)) {}
  TempFile& operator=(TempFile&&) = delete;
  ~TempFile() {
    fd_.reset();
    if (!done_) ::unlink(path_.c_str());
  }

  int fd() const { return fd_.get(); }

  // Flushes the content to the disk and puts it in place of `target`. 0, or the errno of the failed step.
  int commit(const fs::path& target) {
    if (::fsync(fd_.get()) != 0) return errno;
    if (!fd_.close()) return errno;
    if (::rename(path_.c_str(), target.c_str()) != 0) return errno;
    done_ = true;
    return 0;
  }

 private:
  TempFile(fs::path path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}

  fs::path path_;
  UniqueFd fd_;
  bool done_ = false;
};

// Where a write to `path` really lands: the final target of a link, so that the link survives the rename.
fs::path write_target(const fs::path& path) { return scope::resolve_path(path).value_or(path); }

}  // namespace

Result<std::string> read_whole_file(const fs::path& path) {
  // Non-blocking, so that a named pipe without a writer fails at once instead of holding a worker.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) return failure("read", path, errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return failure("read", path, errno);
  if (S_ISDIR(st.st_mode)) return failure("read", path, EISDIR);

  std::string buffer;
  try {
    // Sized once from the file's length: a recording of hundreds of MiB is read without regrowing.
    if (S_ISREG(st.st_mode)) buffer.resize(static_cast<std::size_t>(st.st_size));
    std::size_t filled = 0;
    while (filled < buffer.size()) {
      const ssize_t n = read_some(fd.get(), buffer.data() + filled, buffer.size() - filled);
      if (n < 0) return failure("read", path, errno);
      if (n == 0) break;
      filled += static_cast<std::size_t>(n);
    }
    buffer.resize(filled);
    if (filled == static_cast<std::size_t>(st.st_size) || !S_ISREG(st.st_mode)) {
      // Past the length the system reported: a file that grew, or one that reports none.
      std::string chunk(64 * 1024, '\0');
      for (;;) {
        const ssize_t n = read_some(fd.get(), chunk.data(), chunk.size());
        if (n < 0) return failure("read", path, errno);
        if (n == 0) break;
        buffer.append(chunk, 0, static_cast<std::size_t>(n));
      }
    }
  } catch (const std::bad_alloc&) {
    return make_error("Failed to read " + path_text(path) + ": the file is too large to hold in memory");
  } catch (const std::length_error&) {
    return make_error("Failed to read " + path_text(path) + ": the file is too large to hold in memory");
  }
  return buffer;
}

Result<std::optional<FileBytes>> open_regular_file(const fs::path& path) {
  // Non-blocking, so that a named pipe without a writer fails at once instead of holding a worker.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) return failure("read", path, errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return failure("read", path, errno);
  if (S_ISDIR(st.st_mode)) return failure("read", path, EISDIR);
  if (!S_ISREG(st.st_mode)) return std::optional<FileBytes>();
  return std::optional<FileBytes>(
      FileBytes{std::move(fd), static_cast<std::uint64_t>(st.st_size), "Failed to read " + path_text(path)});
}

Result<void> replace_file(const fs::path& target, const CallBody& bytes) {
  const fs::path final_target = write_target(target);
  struct stat existing {};
  const bool exists = ::stat(final_target.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) return failure("write", target, errno);
  if (exists && S_ISDIR(existing.st_mode)) return failure("write", target, EISDIR);

  // Over an existing file the new content must be no more open to others than the old one was, also while it
  // is being written; a new file takes the usual mode under the umask.
  auto temp = TempFile::create_beside(final_target, exists ? 0600 : 0666, "write");
  if (!temp) return Error{temp.error()};
  if (auto written = bytes.copy_to(temp->fd()); !written) return failure("write", target, written.error());
  if (exists && ::fchmod(temp->fd(), existing.st_mode & 07777) != 0) return failure("write", target, errno);
  if (int err = temp->commit(final_target)) return failure("write", target, err);
  return {};
}

Result<void> append_to_file(const fs::path& path, const CallBody& bytes, bool create) {
  const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (create ? O_CREAT : 0);
  UniqueFd fd(::open(path.c_str(), flags, 0666));
  if (!fd.valid()) return failure("write", path, errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return failure("write", path, errno);
  if (auto written = bytes.copy_to(fd.get()); !written) {
    if (S_ISREG(st.st_mode)) (void)::ftruncate(fd.get(), st.st_size);
    return failure("write", path, written.error());
  }
  if (!fd.close()) return failure("write", path, errno);
  return {};
}

Result<void> copy_whole_file(const fs::path& from, const fs::path& to) {
  const std::string what = "copy " + path_text(from) + " to";
  UniqueFd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!source.valid()) return failure(what, to, errno);
  struct stat st {};
  if (::fstat(source.get(), &st) != 0) return failure(what, to, errno);
  if (S_ISDIR(st.st_mode)) return failure(what, to, EISDIR);

  const fs::path final_target = write_target(to);
  struct stat existing {};
  if (::stat(final_target.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
    return failure(what, to, EISDIR);
  }
  auto temp = TempFile::create_beside(final_target, 0600, what);
  if (!temp) return Error{temp.error()};
  std::string chunk(kCopyChunk, '\0');
  for (;;) {
    const ssize_t n = read_some(source.get(), chunk.data(), chunk.size());
    if (n < 0) return failure(what, to, errno);
    if (n == 0) break;
    if (int err = write_all(temp->fd(), std::string_view(chunk.data(), static_cast<std::size_t>(n)))) {
      return failure(what, to, err);
    }
  }
  if (::fchmod(temp->fd(), st.st_mode & 07777) != 0) return failure(what, to, errno);
  if (int err = temp->commit(final_target)) return failure(what, to, err);
  return {};
}

Result<void> make_directory(const fs::path& path) {
  if (::mkdir(path.c_str(), 0777) != 0) return failure("create directory", path, errno);
  return {};
}

Result<bool> path_exists(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT || errno == ENOTDIR) return false;
  return failure("check", path, errno);
}

}  // namespace fw::plugins::file_system
