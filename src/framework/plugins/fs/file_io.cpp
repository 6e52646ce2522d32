// POSIX file access; the calls work on descriptors, relative to folders reached by a walk that follows no
// link, so that every failure carries the system's own error and no name is looked up twice.
#include "framework/plugins/fs/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <new>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "framework/plugins/fs/path_text.h"
#include "framework/plugins/fs/tree_walk.h"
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
constexpr int kFileFlags = O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;

Error failure(std::string_view what, const fs::path& path, std::string_view reason) {
  return make_error("Failed to " + std::string(what) + " " + path_text(path) + ": " + std::string(reason));
}

Error failure(std::string_view what, const fs::path& path, int errnum) {
  if (errnum == kLinkOnTheWay) return make_error(path_not_allowed(path));
  if (errnum == kTreeTooDeep) {
    return failure(what, path,
                   "it holds folders nested more than " + std::to_string(kMaxTreeDepth) + " levels deep");
  }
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

struct OpenedFile {
  UniqueFd fd;
  int error = 0;
};

// A file at a judged path, opened in the folder that holds it. The judged path ends in no link, so one found
// there now was put in after the judgement and is refused rather than followed.
OpenedFile open_judged(const PathAccess& access, const fs::path& resolved, int flags, mode_t mode = 0) {
  OpenedFile out;
  auto parent = access.open_parent(resolved);
  if (parent.error != 0) {
    out.error = parent.error;
    return out;
  }
  out.fd.reset(::openat(parent.folder.get(), parent.name.c_str(), flags | kFileFlags, mode));
  if (!out.fd.valid()) out.error = open_error(parent.folder.get(), parent.name, errno);
  return out;
}

// What stands at `name` in `folder`, links not followed: 0 and the entry's status, or the errno.
int entry_status(int folder, const std::string& name, struct stat& info) {
  return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

// A new file beside the one it will replace, in the same folder, removed again unless it is committed.
class TempFile {
 public:
  static Result<TempFile> create_in(int folder, const std::string& target_name, mode_t mode,
                                    std::string_view what, const fs::path& shown) {
    std::random_device entropy;
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(entropy()));
      std::string name = "." + target_name + "." + suffix + ".tmp";
      UniqueFd fd(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | kFileFlags, mode));
      if (fd.valid()) return TempFile(folder, std::move(name), std::move(fd));
      if (errno != EEXIST) return failure(what, shown, errno);
    }
    return failure(what, shown, EEXIST);
  }

  TempFile(TempFile&& other) noexcept
      : folder_(other.folder_),
        name_(std::move(other.name_)),
        fd_(std::move(other.fd_)),
        done_(std::exchange(other.done_, true)) {}
  TempFile& operator=(TempFile&&) = delete;
  ~TempFile() {
    fd_.reset();
    if (!done_) ::unlinkat(folder_, name_.c_str(), 0);
  }

  int fd() const { return fd_.get(); }

  // Flushes the content to the disk and puts it in place of `target_name` in the same folder: renaming
  // replaces whatever entry stands there, a link included, and never follows one. 0, or the errno.
  int commit(const std::string& target_name) {
    if (::fsync(fd_.get()) != 0) return errno;
    if (!fd_.close()) return errno;
    if (::renameat(folder_, name_.c_str(), folder_, target_name.c_str()) != 0) return errno;
    done_ = true;
    return 0;
  }

 private:
  TempFile(int folder, std::string name, UniqueFd fd)
      : folder_(folder), name_(std::move(name)), fd_(std::move(fd)) {}

  int folder_;  // owned by the caller, which outlives this
  std::string name_;
  UniqueFd fd_;
  bool done_ = false;
};

// Where a whole new content goes: the folder of the judged target, and what stands there now.
struct WriteTarget {
  OpenedParent parent;
  bool exists = false;
  struct stat existing {};
};

Result<WriteTarget> write_target(const PathAccess& access, const JudgedPath& target, std::string_view what) {
  WriteTarget out;
  out.parent = access.open_parent(target.resolved);
  if (out.parent.error != 0) return failure(what, target.asked, out.parent.error);
  const int err = entry_status(out.parent.folder.get(), out.parent.name, out.existing);
  if (err != 0 && err != ENOENT) return failure(what, target.asked, err);
  out.exists = err == 0;
  if (out.exists && S_ISLNK(out.existing.st_mode)) return failure(what, target.asked, kLinkOnTheWay);
  if (out.exists && S_ISDIR(out.existing.st_mode)) return failure(what, target.asked, EISDIR);
  return out;
}

// Whether the system takes `resolved` as a path: no longer than a path may be, and no name in it longer than
// a name may be.
bool nameable(const fs::path& resolved) {
  if (resolved.native().size() >= PATH_MAX) return false;
  return std::none_of(resolved.begin(), resolved.end(),
                      [](const fs::path& part) { return part.native().size() > NAME_MAX; });
}

UniqueFd open_subfolder(int folder, const std::string& name) {
  return UniqueFd(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | kFileFlags));
}

// Everything below the folder at `tree` (opened as `folder`) is within reach: a link by where it leads as
// well as by its own place. Links are never followed into.
Status check_tree(const PathAccess& access, UniqueFd folder, const JudgedPath& tree) {
  TreeWalk walk(std::move(folder));
  if (int err = walk.error()) return failure("read directory", tree.asked, err);
  // The reach of each folder entered, so that an entry is judged by its own name.
  std::vector<ReachBelow> reach{access.reach_below(tree.resolved)};
  for (;;) {
    TreeWalk::Step step{};
    const int err = walk.next(step);
    const auto shown = [&] { return tree.asked / walk.relative_path(); };
    if (err != 0) return failure("read directory", shown(), err);
    if (step == TreeWalk::Step::done) return {};
    if (step == TreeWalk::Step::leave) {
      reach.pop_back();
      continue;
    }
    ReachBelow here = reach.back().below(walk.name());
    const bool reachable = here.admitted() && (!S_ISLNK(walk.status().st_mode) || [&] {
                             const auto target = scope::resolve_path(tree.resolved / walk.relative_path());
                             return target && access.admits(*target);
                           }());
    if (!reachable) return make_error(path_not_allowed(shown()));
    if (!S_ISDIR(walk.status().st_mode)) continue;
    if (int entered = walk.enter()) {
      if (entered == kTreeTooDeep) return failure("remove", tree.asked, entered);
      return failure("read directory", shown(), entered);
    }
    reach.push_back(std::move(here));
  }
}

// Removes `name` in `folder` and all it holds. Links are removed, never followed. 0, or the errno.
int remove_tree(int folder, const std::string& name) {
  UniqueFd top = open_subfolder(folder, name);
  if (!top.valid()) {
    const int err = open_error(folder, name, errno);
    // Swapped for something else meanwhile: that entry itself goes, whatever it leads to stays.
    if (err == kLinkOnTheWay || err == ENOTDIR) return ::unlinkat(folder, name.c_str(), 0) == 0 ? 0 : errno;
    return err;
  }
  TreeWalk walk(std::move(top));
  if (int err = walk.error()) return err;
  for (;;) {
    TreeWalk::Step step{};
    if (int err = walk.next(step)) return err;
    if (step == TreeWalk::Step::done) break;
    const char* child = walk.name().c_str();
    int err = 0;
    if (step == TreeWalk::Step::leave) {
      err = ::unlinkat(walk.folder(), child, AT_REMOVEDIR) == 0 ? 0 : errno;
    } else if (S_ISDIR(walk.status().st_mode)) {
      err = walk.enter();
      if (err == kLinkOnTheWay || err == ENOTDIR) err = ::unlinkat(walk.folder(), child, 0) == 0 ? 0 : errno;
    } else {
      err = ::unlinkat(walk.folder(), child, 0) == 0 ? 0 : errno;
    }
    if (err != 0 && err != ENOENT) return err;
  }
  return ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

}  // namespace

Result<std::string> read_whole_file(const PathAccess& access, const JudgedPath& path) {
  // Non-blocking, so that a named pipe without a writer fails at once instead of holding a worker.
  auto file = open_judged(access, path.resolved, O_RDONLY | O_NONBLOCK);
  if (file.error != 0) return failure("read", path.asked, file.error);
  const int fd = file.fd.get();
  struct stat st {};
  if (::fstat(fd, &st) != 0) return failure("read", path.asked, errno);
  if (S_ISDIR(st.st_mode)) return failure("read", path.asked, EISDIR);

  const auto too_large = [&] {
    return failure("read", path.asked,
                   "larger than " + std::to_string(kMaxHeldFileBytes >> 20) +
                       " MiB, the most that is read into memory at once");
  };
  if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > kMaxHeldFileBytes) return too_large();
  std::string buffer;
  try {
    // Sized once from the file's length: a text of many MiB is read without regrowing.
    if (S_ISREG(st.st_mode)) buffer.resize(static_cast<std::size_t>(st.st_size));
    std::size_t filled = 0;
    while (filled < buffer.size()) {
      const ssize_t n = read_some(fd, buffer.data() + filled, buffer.size() - filled);
      if (n < 0) return failure("read", path.asked, errno);
      if (n == 0) break;
      filled += static_cast<std::size_t>(n);
    }
    buffer.resize(filled);
    if (filled == static_cast<std::size_t>(st.st_size) || !S_ISREG(st.st_mode)) {
      // Past the length the system reported: a file that grew, or one that reports none (a pipe, a device),
      // which may never end.
      std::string chunk(64 * 1024, '\0');
      for (;;) {
        const ssize_t n = read_some(fd, chunk.data(), chunk.size());
        if (n < 0) return failure("read", path.asked, errno);
        if (n == 0) break;
        if (buffer.size() + static_cast<std::size_t>(n) > kMaxHeldFileBytes) return too_large();
        buffer.append(chunk, 0, static_cast<std::size_t>(n));
      }
    }
  } catch (const std::bad_alloc&) {
    return make_error("Failed to read " + path_text(path.asked) +
                      ": the file is too large to hold in memory");
  } catch (const std::length_error&) {
    return make_error("Failed to read " + path_text(path.asked) +
                      ": the file is too large to hold in memory");
  }
  return buffer;
}

Result<std::optional<FileBytes>> open_regular_file(const PathAccess& access, const JudgedPath& path) {
  // Non-blocking, so that a named pipe without a writer fails at once instead of holding a worker.
  auto file = open_judged(access, path.resolved, O_RDONLY | O_NONBLOCK);
  if (file.error != 0) return failure("read", path.asked, file.error);
  struct stat st {};
  if (::fstat(file.fd.get(), &st) != 0) return failure("read", path.asked, errno);
  if (S_ISDIR(st.st_mode)) return failure("read", path.asked, EISDIR);
  if (!S_ISREG(st.st_mode)) return std::optional<FileBytes>();
  return std::optional<FileBytes>(FileBytes{std::move(file.fd), static_cast<std::uint64_t>(st.st_size),
                                            "Failed to read " + path_text(path.asked)});
}

Result<void> replace_file(const PathAccess& access, const JudgedPath& target, const CallBody& bytes) {
  auto place = write_target(access, target, "write");
  if (!place) return Error{place.error()};
  const int folder = place->parent.folder.get();

  // Over an existing file the new content must be no more open to others than the old one was, also while it
  // is being written; a new file takes the usual mode under the umask.
  auto temp =
      TempFile::create_in(folder, place->parent.name, place->exists ? 0600 : 0666, "write", target.asked);
  if (!temp) return Error{temp.error()};
  if (auto written = bytes.copy_to(temp->fd()); !written)
    return failure("write", target.asked, written.error());
  if (place->exists && ::fchmod(temp->fd(), place->existing.st_mode & 07777) != 0) {
    return failure("write", target.asked, errno);
  }
  if (int err = temp->commit(place->parent.name)) return failure("write", target.asked, err);
  return {};
}

Result<void> append_to_file(const PathAccess& access, const JudgedPath& path, const CallBody& bytes,
                            bool create) {
  const int flags = O_WRONLY | O_APPEND | O_NONBLOCK | (create ? O_CREAT : 0);
  auto file = open_judged(access, path.resolved, flags, 0666);
  if (file.error != 0) return failure("write", path.asked, file.error);
  struct stat st {};
  if (::fstat(file.fd.get(), &st) != 0) return failure("write", path.asked, errno);
  if (auto written = bytes.copy_to(file.fd.get()); !written) {
    if (S_ISREG(st.st_mode)) (void)::ftruncate(file.fd.get(), st.st_size);
    return failure("write", path.asked, written.error());
  }
  if (!file.fd.close()) return failure("write", path.asked, errno);
  return {};
}

Result<void> copy_whole_file(const PathAccess& access, const JudgedPath& from, const JudgedPath& to) {
  const std::string what = "copy " + path_text(from.asked) + " to";
  auto source = open_judged(access, from.resolved, O_RDONLY | O_NONBLOCK);
  if (source.error == kLinkOnTheWay) return make_error(path_not_allowed(from.asked));
  if (source.error != 0) return failure(what, to.asked, source.error);
  struct stat st {};
  if (::fstat(source.fd.get(), &st) != 0) return failure(what, to.asked, errno);
  if (S_ISDIR(st.st_mode)) return failure(what, to.asked, EISDIR);

  auto place = write_target(access, to, what);
  if (!place) return Error{place.error()};
  const int folder = place->parent.folder.get();
  auto temp = TempFile::create_in(folder, place->parent.name, 0600, what, to.asked);
  if (!temp) return Error{temp.error()};
  std::string chunk(kCopyChunk, '\0');
  for (;;) {
    const ssize_t n = read_some(source.fd.get(), chunk.data(), chunk.size());
    if (n < 0) return failure(what, to.asked, errno);
    if (n == 0) break;
    if (int err = write_all(temp->fd(), std::string_view(chunk.data(), static_cast<std::size_t>(n)))) {
      return failure(what, to.asked, err);
    }
  }
  if (::fchmod(temp->fd(), st.st_mode & 07777) != 0) return failure(what, to.asked, errno);
  if (int err = temp->commit(place->parent.name)) return failure(what, to.asked, err);
  return {};
}

Result<void> make_directory(const PathAccess& access, const JudgedPath& entry) {
  auto parent = access.open_parent(entry.resolved);
  if (parent.error != 0) return failure("create directory", entry.asked, parent.error);
  if (::mkdirat(parent.folder.get(), parent.name.c_str(), 0777) != 0) {
    return failure("create directory", entry.asked, errno);
  }
  return {};
}

Result<void> make_directories(const PathAccess& access, const JudgedPath& target) {
  // Each folder is checked once made by the path the system gives for it (PathAccess::still_within_reach):
  // one that the system cannot name would be made, with all those above it, and only then refused.
  if (!nameable(target.resolved)) return failure("create directory", target.asked, ENAMETOOLONG);
  auto parent = access.open_parent(target.resolved, Missing::create);
  if (parent.error != 0) return failure("create directory", target.asked, parent.error);
  const int folder = parent.folder.get();
  if (::mkdirat(folder, parent.name.c_str(), 0777) != 0 && errno != EEXIST) {
    return failure("create directory", target.asked, errno);
  }
  UniqueFd made(::openat(folder, parent.name.c_str(), O_PATH | O_DIRECTORY | kFileFlags));
  if (!made.valid()) {
    const int err = open_error(folder, parent.name, errno);
    // An existing file of that name is not the folder asked for.
    return failure("create directory", target.asked, err == ENOTDIR ? EEXIST : err);
  }
  return {};
}

Result<bool> path_exists(const PathAccess& access, const JudgedPath& path) {
  auto parent = access.open_parent(path.resolved);
  if (parent.error == ENOENT || parent.error == ENOTDIR) return false;
  if (parent.error != 0) return failure("check", path.asked, parent.error);
  struct stat info {};
  const int err = entry_status(parent.folder.get(), parent.name, info);
  if (err == ENOENT || err == ENOTDIR) return false;
  if (err != 0) return failure("check", path.asked, err);
  if (S_ISLNK(info.st_mode)) return failure("check", path.asked, kLinkOnTheWay);
  return true;
}

Result<void> remove_entry(const PathAccess& access, const JudgedPath& entry, bool recursive) {
  auto parent = access.open_parent(entry.resolved);
  if (parent.error != 0) return failure("remove", entry.asked, parent.error);
  const int folder = parent.folder.get();
  struct stat info {};
  if (int err = entry_status(folder, parent.name, info)) return failure("remove", entry.asked, err);
  if (!S_ISDIR(info.st_mode)) {
    if (::unlinkat(folder, parent.name.c_str(), 0) != 0) return failure("remove", entry.asked, errno);
    return {};
  }
  if (!recursive) {
    // A folder goes only when it is empty; the system's error says so otherwise.
    if (::unlinkat(folder, parent.name.c_str(), AT_REMOVEDIR) != 0)
      return failure("remove", entry.asked, errno);
    return {};
  }
  UniqueFd tree = open_subfolder(folder, parent.name);
  if (!tree.valid()) return failure("remove", entry.asked, open_error(folder, parent.name, errno));
  if (auto checked = check_tree(access, std::move(tree), entry); !checked) return checked;
  if (int err = remove_tree(folder, parent.name)) return failure("remove", entry.asked, err);
  return {};
}

Result<void> rename_entry(const PathAccess& access, const JudgedPath& from, const JudgedPath& to) {
  const std::string what = "rename " + path_text(from.asked) + " to";
  auto source = access.open_parent(from.resolved);
  if (source.error == kLinkOnTheWay) return make_error(path_not_allowed(from.asked));
  if (source.error != 0) return failure(what, to.asked, source.error);
  auto target = access.open_parent(to.resolved);
  if (target.error != 0) return failure(what, to.asked, target.error);
  if (::renameat(source.folder.get(), source.name.c_str(), target.folder.get(), target.name.c_str()) != 0) {
    return failure(what, to.asked, errno);
  }
  return {};
}

}  // namespace fw::plugins::file_system
