/*
 * Remembers picked files and folders in resolved form and judges other paths against them. Adding
 * and allows() resolve the path first; admits() then compares it under the lock. A walk down a
 * tree takes one snapshot with progress() and steps it with below(), which touches neither the
 * lists nor the mutex.
 */
#include "framework/scope/picked_paths.h"

#include <algorithm>

#include "framework/scope/path_scope.h"

namespace fw::scope {
namespace {

// Whole components: /home/u/a admits /home/u/a/b, not /home/u/ab.
bool is_within(const std::filesystem::path& folder, const std::filesystem::path& path) {
  // Path iterators step by component; equal paths use up the prefix too, so a folder is within
  // itself.
  auto [folder_end, path_at] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return folder_end == folder.end();
}

}  // namespace

void PickedPaths::add_file(const std::filesystem::path& path) {
  // Resolved before locking, so file-system lookups hold up no other thread; an unresolvable path
  // is dropped silently.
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

PickedPaths::Progress PickedPaths::progress(const std::filesystem::path& resolved) const {
  Progress progress;
  const std::string& text = resolved.native();
  // The names below `resolved` that lead to `picked`, when it lies below it.
  auto ahead_of = [&](const std::filesystem::path& picked, bool folder) {
    if (picked == resolved || !is_within(resolved, picked)) return;
    // Skips the separator too: below "/home/u", "/home/u/a/b" leaves "a/b". The root already ends
    // in "/".
    const std::size_t skip = text.size() + (text.ends_with('/') ? 0 : 1);
    progress.ahead_.push_back(Progress::Ahead{picked.native().substr(skip), folder});
  };
  std::lock_guard lock(mutex_);
  for (const auto& file : files_) {
    if (file == resolved) progress.here_ = true;
    ahead_of(file, false);
  }
  for (const auto& folder : folders_) {
    if (is_within(folder, resolved)) progress.here_ = progress.all_below_ = true;
    ahead_of(folder, true);
  }
  return progress;
}

PickedPaths::Progress PickedPaths::below(const Progress& progress, std::string_view name) {
  Progress next;
  // Only a picked folder passes admission down; here_ from a picked file does not.
  next.here_ = next.all_below_ = progress.all_below_;
  if (next.all_below_) return next;
  for (const auto& ahead : progress.ahead_) {
    std::string_view rest = ahead.rest;
    // For the name "a", the rest "a/b" becomes "b", "a" itself is a hit, and "ab" fits neither
    // branch and drops out.
    if (!rest.starts_with(name)) continue;
    rest.remove_prefix(name.size());
    if (rest.empty()) {
      next.here_ = true;
      next.all_below_ = next.all_below_ || ahead.folder;
    } else if (rest.front() == '/') {
      next.ahead_.push_back(Progress::Ahead{std::string(rest.substr(1)), ahead.folder});
    }
  }
  if (next.all_below_) next.ahead_.clear();
  return next;
}

}  // namespace fw::scope
