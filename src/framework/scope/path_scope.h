#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/json.h"
#include "framework/scope/base_dirs.h"
#include "framework/scope/glob.h"

namespace fw::scope {

// The absolute, final form of a path as the system would reach it: relative paths are taken from the current
// folder, "." and ".." and every symbolic link on the way (a dangling one included) are resolved. Names that
// do not exist yet are kept as written, so a file about to be created is judged by its real parent; a ".."
// after such a name goes back to the folder it would be made in, and what follows is resolved from there
// again. The result holds no link, no "." and no "..": it is the path that is then opened, one component at
// a time, without following links. nullopt when the links loop or cannot be read.
std::optional<std::filesystem::path> resolve_path(const std::filesystem::path& path);

// The same for the entry a path names itself, as removing, renaming or creating it does: the folder it is in
// is resolved, its own name is kept, so a link there stands for itself. A path that ends in "." or ".." names
// the folder it resolves to.
std::optional<std::filesystem::path> resolve_entry(const std::filesystem::path& path);

// Allowed and denied path patterns ("$HOME/**", "/srv/x/*"), bound to concrete folders. A path is inside when
// its resolved form matches an allowed pattern and no denied one. Wildcards never match a component that
// begins with ".", so hidden folders such as ~/.ssh are reached only by a pattern that names them.
class PathScope {
 public:
  PathScope() = default;
  PathScope(const std::vector<std::string>& allowed, const std::vector<std::string>& denied,
            const BaseDirectories& dirs);
  // From scope entries, objects {"path": pattern}; other entries are ignored.
  static PathScope from_entries(std::span<const Json> allowed, std::span<const Json> denied,
                                const BaseDirectories& dirs);

  bool allows(const std::filesystem::path& path) const;
  // Whether a path that is already in its resolved form is inside; it is not resolved again, so the judgement
  // is on exactly the path that will be opened.
  bool admits(const std::filesystem::path& resolved) const;

  // The patterns' progress over the text of a resolved path, so that the paths below it are judged by feeding
  // only what follows (see Glob::Progress): the progress over "/a/b", extended by "/c", is judged as
  // admits("/a/b/c") judges that path.
  class Progress {
   private:
    friend class PathScope;
    std::vector<Glob::Progress> denied_;
    std::vector<Glob::Progress> allowed_;
  };
  Progress progress(std::string_view resolved_text) const;
  void extend(Progress& progress, std::string_view more) const;
  bool admits(const Progress& progress) const;

 private:
  std::vector<Glob> allowed_;
  std::vector<Glob> denied_;
};

}  // namespace fw::scope
