/*
 * Walks a folder tree depth first, handing out one entry at a time. Each Level keeps an open
 * descriptor, the names read from it and the index of the next one. The caller loops on next()
 * and, after an entry it wants to descend into, calls enter(), which pushes a level; next() pops
 * it again once its names run out.
 */
#include "framework/plugins/fs/tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "framework/plugins/fs/folder_walk.h"

namespace fw::plugins::file_system {
namespace {

using quellary::platform::UniqueFd;

// The names in a folder opened for reading, "." and ".." left out. 0 and the names, or the errno.
int folder_names(int folder, std::vector<std::string>& names) {
  // closedir() also closes the descriptor given to fdopendir(), so the stream gets a duplicate and
  // the level's own stays open for fstatat() and openat().
  const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return errno;
  DIR* dir = ::fdopendir(copy);
  if (!dir) {
    const int err = errno;
    ::close(copy);
    return err;
  }
  int err = 0;
  for (;;) {
    // readdir() returns null both at the end and on failure; only an errno cleared beforehand
    // tells them apart.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) {
      err = errno;
      break;
    }
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return err;
}

}  // namespace

// The level is pushed even when reading failed, so error() must be checked first: next() would
// walk whatever names were read and then report done.
TreeWalk::TreeWalk(UniqueFd top) {
  Level level{std::move(top), {}, {}, 0};
  error_ = folder_names(level.folder.get(), level.names);
  levels_.push_back(std::move(level));
}

int TreeWalk::next(Step& step) {
  for (;;) {
    Level& level = levels_.back();
    if (level.next == level.names.size()) {
      if (levels_.size() == 1) {
        step = Step::done;
        return 0;
      }
      name_ = std::move(level.name);
      levels_.pop_back();
      step = Step::leave;
      return 0;
    }
    name_ = std::move(level.names[level.next++]);
    if (::fstatat(level.folder.get(), name_.c_str(), &status_, AT_SYMLINK_NOFOLLOW) == 0) {
      step = Step::entry;
      return 0;
    }
    if (errno != ENOENT) return errno;
  }
}

// Every failure returns before the push, so the walk stays in the current folder and its new
// descriptor is closed.
int TreeWalk::enter() {
  const int above = folder();
  Level level;
  level.folder.reset(::openat(above, name_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!level.folder.valid()) return open_error(above, name_, errno);
  if (int err = folder_names(level.folder.get(), level.names)) return err;
  // An empty folder at the deepest level is still within the limit; what it would hold is not.
  if (!level.names.empty() && levels_.size() >= kMaxTreeDepth) return kTreeTooDeep;
  level.name = name_;
  levels_.push_back(std::move(level));
  return 0;
}

std::string TreeWalk::relative_path() const {
  std::string path;
  // Starts at 1 because the top has no name. With "a" and "b" entered and "c" as the last step,
  // the result is "a/b/c".
  for (std::size_t i = 1; i < levels_.size(); ++i) path += levels_[i].name + "/";
  return path + name_;
}

}  // namespace fw::plugins::file_system
