#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "framework/app.h"
#include "framework/plugins/fs/folder_walk.h"
#include "framework/result.h"
#include "framework/scope/path_scope.h"
#include "framework/scope/picked_paths.h"

namespace fw::plugins::file_system {

// What a path names for a command: what it leads to (reading, writing, listing: links on the way and at the
// end are followed), or the entry itself (removing, renaming, making a folder, lstat: a link at the end
// stands for itself).
enum class Names { target, entry };

// A path the page may use: as the page wrote it, for messages, and the resolved form it was judged in, which
// is what is then opened.
struct JudgedPath {
  std::filesystem::path asked;
  std::filesystem::path resolved;
};

struct OpenedParent {
  quellary::platform::UniqueFd folder;  // a handle (O_PATH) to the folder that holds the entry
  std::string name;                     // the entry's name in it
  int error = 0;                        // 0, an errno, or kLinkOnTheWay
};

class PathAccess;

// The judgement of the entries below one folder, a name at a time: going one name deeper pays for that name
// only, not for the whole path again, so a tree is judged in time proportional to its entries however deep it
// goes. Judges as PathAccess::admits does on the whole path.
class ReachBelow {
 public:
  ReachBelow below(std::string_view name) const;
  bool admitted() const;

 private:
  friend class PathAccess;
  ReachBelow(const PathAccess& access, scope::PathScope::Progress scope, scope::PickedPaths::Progress picked,
             bool at_root)
      : access_(&access), scope_(std::move(scope)), picked_(std::move(picked)), at_root_(at_root) {}

  const PathAccess* access_;
  scope::PathScope::Progress scope_;
  scope::PickedPaths::Progress picked_;
  bool at_root_;  // the path so far is "/", which the next name follows without another "/"
};

// Which paths the page may reach through the file-system commands: those inside the application's fs scope,
// and those the user picked in a dialog. A path is judged in its resolved form and then reached by walking
// to that form without following links, so neither ".." nor a link, nor a link swapped in after the
// judgement, can lead out.
class PathAccess {
 public:
  PathAccess(const scope::PathScope& scope, const scope::PickedPaths& picked)
      : scope_(scope), picked_(picked) {}

  // Whether a resolved path is within reach.
  bool admits(const std::filesystem::path& resolved) const;
  // The same judgement for the paths below a resolved one, name by name.
  ReachBelow reach_below(const std::filesystem::path& resolved) const;

  // The judgement. An entry is judged as itself and, when it is a link, by where it leads as well: removing
  // a link leaves its target alone, but staying on the safe side costs nothing. The refusal names the path as
  // the page wrote it.
  Result<JudgedPath> judge(const std::filesystem::path& asked, Names names) const;

  // The folder at a judged path, and the folder that holds a judged entry, walked to without following links
  // and then checked: where the system says the opened folder is must be within reach too. kLinkOnTheWay
  // stands for either failure.
  OpenedFolder open_folder(const std::filesystem::path& resolved, Missing missing, int flags = O_PATH) const;
  // With Missing::create the folders on the way are made; only the entry itself must then be within reach.
  OpenedParent open_parent(const std::filesystem::path& resolved, Missing missing = Missing::fail) const;

  // Whether what an open descriptor refers to now lies within reach (the check after opening).
  bool still_within_reach(int fd, const std::string& name = {}) const;

 private:
  friend class ReachBelow;
  const scope::PathScope& scope_;
  const scope::PickedPaths& picked_;
};

std::string path_not_allowed(const std::filesystem::path& path);

// Path argument `key` of the call when it is well formed and within reach; else the refusal.
Result<JudgedPath> reachable_path(const Invoke& invoke, const PathAccess& access, std::string_view key,
                                  Names names = Names::target);

}  // namespace fw::plugins::file_system
