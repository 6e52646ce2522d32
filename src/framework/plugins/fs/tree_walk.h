#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/os/linux/unique_fd.h"

// Going through everything below a folder, depth first, on a stack of its own rather than the thread's: a
// tree of any shape costs memory in proportion to what it holds, and no tree can overflow the stack. Each
// folder on the way is entered through a descriptor opened in the one above it without following a link, and
// stays open until its entries are done.
namespace fw::plugins::file_system {

// How deep below the folder it starts in a walk goes: one folder open per level, so the limit also bounds
// the descriptors a walk holds. Far deeper than trees people make (a path that the system takes, 4096 bytes,
// goes some hundreds of levels with ordinary names; real trees seldom reach 30).
inline constexpr std::size_t kMaxTreeDepth = 256;

// What a walk gives back instead of a system error when entries lie deeper than kMaxTreeDepth. No errno has
// this value, nor has kLinkOnTheWay.
inline constexpr int kTreeTooDeep = -2;

class TreeWalk {
 public:
  enum class Step { entry, leave, done };

  // Starts in `top`, a folder opened for reading; error() says whether its entries could be read.
  explicit TreeWalk(quellary::platform::UniqueFd top);

  int error() const { return error_; }

  // Moves on: to the next entry of the current folder (Step::entry: folder(), name() and status() describe
  // it; one gone meanwhile is passed over), to the end of a folder that was entered (Step::leave: folder()
  // and name() are then that folder's place in the one above, which is current again), or to the end of the
  // top folder (Step::done). 0, or the errno of reading the entry's status.
  int next(Step& step);

  // Goes into the folder that the entry of the last step names, whose entries come next. 0, kTreeTooDeep,
  // kLinkOnTheWay (a link stands there now), or the errno of opening or reading it.
  int enter();

  int folder() const { return levels_.back().folder.get(); }
  const std::string& name() const { return name_; }
  const struct stat& status() const { return status_; }
  // Where the last step's entry lies below the top folder, as "a/b/name"; it costs the path's length.
  std::string relative_path() const;

 private:
  struct Level {
    quellary::platform::UniqueFd folder;
    std::string name;                // in the level above; empty for the top
    std::vector<std::string> names;  // its entries, read when it was entered
    std::size_t next = 0;
  };

  std::vector<Level> levels_;
  std::string name_;
  struct stat status_ {};
  int error_ = 0;
};

}  // namespace fw::plugins::file_system
