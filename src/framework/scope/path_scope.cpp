#include "framework/scope/path_scope.h"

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
  bool beyond_existing = false;
  int hops = 0;
  while (!pending.empty()) {
    fs::path part = std::move(pending.front());
    pending.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      current = current.parent_path();
      continue;
    }
    fs::path next = current / part;
    if (beyond_existing) {
      current = std::move(next);
      continue;
    }
    const auto status = fs::symlink_status(next, ec);
    if (status.type() == fs::file_type::not_found) {
      beyond_existing = true;
      current = std::move(next);
      continue;
    }
    if (ec) return std::nullopt;  // e.g. a folder on the way that may not be searched
    if (fs::is_symlink(status)) {
      if (++hops > kMaxLinkHops) return std::nullopt;
      const fs::path target = fs::read_symlink(next, ec);
      if (ec) return std::nullopt;
      if (target.is_absolute()) current = target.root_path();
      const fs::path rest = target.relative_path();
      pending.insert(pending.begin(), rest.begin(), rest.end());
      continue;
    }
    current = std::move(next);
  }
  return current;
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
  if (!resolved) return false;
  const std::string text = resolved->string();
  for (const auto& glob : denied_) {
    if (glob.matches(text)) return false;
  }
  for (const auto& glob : allowed_) {
    if (glob.matches(text)) return true;
  }
  return false;
}

}  // namespace fw::scope
