#pragma once

#include <filesystem>

#include "framework/app.h"
#include "framework/result.h"
#include "framework/scope/path_scope.h"

namespace fw::plugins::file_system {

// Which paths the page may reach through the file-system commands: those inside the application's fs scope,
// and those the user picked in a dialog. Judged on the resolved path, so ".." and links cannot lead out.
class PathAccess {
 public:
  PathAccess(const scope::PathScope& scope, const scope::PickedPaths& picked)
      : scope_(scope), picked_(picked) {}

  bool allows(const std::filesystem::path& path) const;
  // The refusal names the path as the page wrote it.
  Status check(const std::filesystem::path& path) const;
  // A folder about to be removed with all it holds: every entry below it must be reachable too, so that a
  // folder inside the scope cannot take hidden folders or the targets of links out of reach with it. Nothing
  // is removed when an entry is refused, or when the folder cannot be read through.
  Status check_tree(const std::filesystem::path& folder) const;

 private:
  const scope::PathScope& scope_;
  const scope::PickedPaths& picked_;
};

std::string path_not_allowed(const std::filesystem::path& path);

// Path argument `key` of the call when it is well formed and within reach; else the refusal.
Result<std::filesystem::path> reachable_path(const Invoke& invoke, const PathAccess& access,
                                             std::string_view key);

}  // namespace fw::plugins::file_system
