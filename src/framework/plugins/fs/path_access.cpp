/*
 * Decides which paths a page may use and opens the folders that hold them. judge() resolves what
 * the page wrote and tests it with admits(), where either the configured scope or the user's own
 * picks is enough. The resolved form then goes to open_folder() or open_parent(), which walk to it
 * and ask still_within_reach() where the descriptor really landed, because the tree may have
 * changed since the judgement.
 */
#include "framework/plugins/fs/path_access.h"

#include "framework/plugins/fs/fs_arguments.h"
#include "framework/plugins/fs/path_text.h"

namespace fw::plugins::file_system {

namespace fs = std::filesystem;

std::string path_not_allowed(const fs::path& path) { return "Path not allowed: " + path_text(path); }

bool PathAccess::admits(const fs::path& resolved) const {
  return scope_.admits(resolved) || picked_.admits(resolved);
}

ReachBelow PathAccess::reach_below(const fs::path& resolved) const {
  return ReachBelow(*this, scope_.progress(resolved.native()), picked_.progress(resolved),
                    resolved.native().ends_with('/'));
}

ReachBelow ReachBelow::below(std::string_view name) const {
  // Works on a copy, so one folder's state serves for judging all its entries in turn. Below
  // "/srv" the name "a" adds "/" and then "a"; below "/" it adds the name alone, which avoids
  // "//a".
  ReachBelow next = *this;
  if (!at_root_) access_->scope_.extend(next.scope_, "/");
  access_->scope_.extend(next.scope_, name);
  next.picked_ = scope::PickedPaths::below(picked_, name);
  next.at_root_ = false;
  return next;
}

bool ReachBelow::admitted() const {
  return access_->scope_.admits(scope_) || scope::PickedPaths::admits(picked_);
}

Result<JudgedPath> PathAccess::judge(const fs::path& asked, Names names) const {
  const auto target = scope::resolve_path(asked);
  if (!target || !admits(*target)) return make_error(path_not_allowed(asked));
  if (names == Names::target) return JudgedPath{asked, *target};
  const auto entry = scope::resolve_entry(asked);
  if (!entry || !admits(*entry)) return make_error(path_not_allowed(asked));
  return JudgedPath{asked, *entry};
}

bool PathAccess::still_within_reach(int fd, const std::string& name) const {
  auto where = opened_path(fd);
  if (!where) return false;
  if (!name.empty() && name != ".") *where /= name;
  return admits(*where);
}

OpenedFolder PathAccess::open_folder(const fs::path& resolved, Missing missing, int flags) const {
  auto opened = walk_to_folder(resolved, missing, flags);
  if (opened.error == 0 && !still_within_reach(opened.fd.get())) {
    opened.fd.reset();
    opened.error = kLinkOnTheWay;
  }
  return opened;
}

OpenedParent PathAccess::open_parent(const fs::path& resolved, Missing missing) const {
  OpenedParent out;
  // "/" has no parent and no filename, so it is opened itself and its entry is called ".".
  const bool is_root = !resolved.has_relative_path();
  out.name = is_root ? "." : resolved.filename().native();
  auto folder = walk_to_folder(is_root ? resolved : resolved.parent_path(), missing);
  // The entry is tested, not its folder: a single picked file is within reach while the folder
  // around it may not be.
  if (folder.error == 0 && !still_within_reach(folder.fd.get(), out.name)) folder.error = kLinkOnTheWay;
  out.error = folder.error;
  if (out.error == 0) out.folder = std::move(folder.fd);
  return out;
}

Result<JudgedPath> reachable_path(const Invoke& invoke, const PathAccess& access, std::string_view key,
                                  Names names) {
  auto path = FsArguments(invoke.call).path(key);
  if (!path) return Error{path.error()};
  return access.judge(*path, names);
}

}  // namespace fw::plugins::file_system
