#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/json.h"
#include "framework/scope/base_dirs.h"
#include "framework/scope/glob.h"

namespace fw::scope {

// The absolute, final form of a path as the system would reach it: relative paths are taken from the current
// folder, "." and ".." and every symbolic link on the way (a dangling one included) are resolved. Where the
// path runs into something that does not exist yet, the rest is taken as written, so a file about to be
// created is judged by its real parent. nullopt when the links loop or cannot be read.
std::optional<std::filesystem::path> resolve_path(const std::filesystem::path& path);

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

 private:
  std::vector<Glob> allowed_;
  std::vector<Glob> denied_;
};

}  // namespace fw::scope
