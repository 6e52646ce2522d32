#include "framework/scope/path_scope.h"

#include <sys/stat.h>

#include <cerrno>
#include <deque>

namespace fw::scope {
namespace {

namespace fs = std::filesystem;

// Linux gives up after 40 links on one lookup (ELOOP); so does this.
constexpr int kMaxLinkHops = 40;

const GlobOptions kPathGlob{.path = true, .literal_leading_dot = true};

// The folders themselves may lie behind links (a home on another volume); patterns must name the resolved
// folders, since they are matched against resolved paths.
BaseDirectories resolved_folders(const BaseDirectories& dirs) {
  BaseDirectories resolved;
  for (const auto& [name, dir] : kBaseDirVariables) {
    if (auto folder = dirs.folder(dir)) resolved.set(dir, resolve_path(*folder).value_or(*folder));
  }
  return resolved;
}

std::vector<Glob> compile_all(std::span<const std::string> patterns, const BaseDirectories& dirs) {
  std::vector<Glob> globs;
  for (const auto& pattern : patterns) {
    // A pattern that cannot be compiled admits nothing; the others keep their effect.
    if (auto glob = Glob::compile(expand_base_dir(pattern, dirs), kPathGlob))
      globs.push_back(std::move(*glob));
  }
  return globs;
}

std::vector<std::string> path_patterns(std::span<const Json> entries) {
  std::vector<std::string> patterns;
  for (const auto& entry : entries) {
    if (!entry.is_object()) continue;
    auto path = entry.find("path");
    if (path != entry.end() && path->is_string()) patterns.push_back(path->get<std::string>());
  }
  return patterns;
}

}  // namespace

std::optional<fs::path> resolve_path(const fs::path& path) {
  // The system would stop reading at a NUL and reach another file than the one judged here.
  if (path.native().find('\0') != std::string::npos) return std::nullopt;
  std::error_code ec;
  const fs::path absolute = path.is_absolute() ? path : fs::current_path(ec) / path;
  if (ec) return std::nullopt;

  const fs::path relative = absolute.relative_path();
  std::deque<fs::path> pending(relative.begin(), relative.end());
  fs::path current = absolute.root_path();
  // How many of the last components of `current` do not exist: below a missing folder nothing exists, and a
  // ".." that climbs out of the missing part lands in a folder whose entries must be looked at again.
  std::size_t missing = 0;
  int hops = 0;
  while (!pending.empty()) {
    fs::path part = std::move(pending.front());
    pending.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      current = current.parent_path();
      if (missing > 0) --missing;
      continue;
    }
    fs::path next = current / part;
    if (missing > 0) {
      current = std::move(next);
      ++missing;
      continue;
    }
    struct stat info {};
    if (::lstat(next.c_str(), &info) != 0) {
      // Not there (or below a file): kept as written; opening it later fails with the system's own error.
      if (errno != ENOENT && errno != ENOTDIR) return std::nullopt;
      current = std::move(next);
      missing = 1;
      continue;
    }
    if (S_ISLNK(info.st_mode)) {
      if (++hops > kMaxLinkHops) return std::nullopt;
      const fs::path target = fs::read_symlink(next, ec);
      if (ec) return std::nullopt;
      if (target.is_absolute()) {
        current = target.root_path();
        missing = 0;
      }
      const fs::path rest = target.relative_path();
      pending.insert(pending.begin(), rest.begin(), rest.end());
      continue;
    }
    current = std::move(next);
  }
  return current;
}

std::optional<fs::path> resolve_entry(const fs::path& path) {
  fs::path trimmed = path;
  // "a/b/" names the entry b, as "a/b" does.
  while (!trimmed.has_filename() && trimmed.has_relative_path()) trimmed = trimmed.parent_path();
  const fs::path name = trimmed.filename();
  if (name.empty() || name == "." || name == "..") return resolve_path(path);
  auto folder = resolve_path(trimmed.parent_path().empty() ? fs::path(".") : trimmed.parent_path());
  if (!folder) return std::nullopt;
  return *folder / name;
}

PathScope::PathScope(const std::vector<std::string>& allowed, const std::vector<std::string>& denied,
                     const BaseDirectories& dirs) {
  const auto folders = resolved_folders(dirs);
  allowed_ = compile_all(allowed, folders);
  denied_ = compile_all(denied, folders);
}

PathScope PathScope::from_entries(std::span<const Json> allowed, std::span<const Json> denied,
                                  const BaseDirectories& dirs) {
  return PathScope(path_patterns(allowed), path_patterns(denied), dirs);
}

bool PathScope::allows(const fs::path& path) const {
  const auto resolved = resolve_path(path);
  return resolved && admits(*resolved);
}

PathScope::Progress PathScope::progress(std::string_view resolved_text) const {
  Progress progress;
  for (const auto& glob : denied_) progress.denied_.push_back(glob.start());
  for (const auto& glob : allowed_) progress.allowed_.push_back(glob.start());
  extend(progress, resolved_text);
  return progress;
}

void PathScope::extend(Progress& progress, std::string_view more) const {
  for (std::size_t i = 0; i < denied_.size(); ++i) denied_[i].feed(progress.denied_[i], more);
  for (std::size_t i = 0; i < allowed_.size(); ++i) allowed_[i].feed(progress.allowed_[i], more);
}

bool PathScope::admits(const Progress& progress) const {
  for (std::size_t i = 0; i < denied_.size(); ++i) {
    if (denied_[i].accepts(progress.denied_[i])) return false;
  }
  for (std::size_t i = 0; i < allowed_.size(); ++i) {
    if (allowed_[i].accepts(progress.allowed_[i])) return true;
  }
  return false;
}

bool PathScope::admits(const fs::path& resolved) const {
  const std::string& text = resolved.native();
  for (const auto& glob : denied_) {
    if (glob.matches(text)) return false;
  }
  for (const auto& glob : allowed_) {
    if (glob.matches(text)) return true;
  }
  return false;
}

}  // namespace fw::scope
