#include "framework/scope/picked_paths.h"

#include <algorithm>

#include "framework/scope/path_scope.h"

namespace fw::scope {
namespace {

// Whole components: /home/u/a admits /home/u/a/b, not /home/u/ab.
bool is_within(const std::filesystem::path& folder, const std::filesystem::path& path) {
  auto [folder_end, path_at] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return folder_end == folder.end();
}

}  // namespace

void PickedPaths::add_file(const std::filesystem::path& path) {
  auto resolved = resolve_path(path);
  if (!resolved) return;
  std::lock_guard lock(mutex_);
  if (std::find(files_.begin(), files_.end(), *resolved) == files_.end()) files_.push_back(*resolved);
}

void PickedPaths::add_folder(const std::filesystem::path& path) {
  auto resolved = resolve_path(path);
  if (!resolved) return;
  std::lock_guard lock(mutex_);
  if (std::find(folders_.begin(), folders_.end(), *resolved) == folders_.end()) folders_.push_back(*resolved);
}

bool PickedPaths::allows(const std::filesystem::path& path) const {
  auto resolved = resolve_path(path);
  return resolved && admits(*resolved);
}

bool PickedPaths::admits(const std::filesystem::path& resolved) const {
  std::lock_guard lock(mutex_);
  if (std::find(files_.begin(), files_.end(), resolved) != files_.end()) return true;
  return std::any_of(folders_.begin(), folders_.end(),
                     [&](const auto& folder) { return is_within(folder, resolved); });
}

}  // namespace fw::scope
