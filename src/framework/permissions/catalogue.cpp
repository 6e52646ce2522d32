/*
 * Builds the tables of permissions and sets, and flattens an identifier into the permissions it
 * stands for. Expansion is a depth-first walk through sets that may lead into other keys, and it
 * stops at the first error. The results point into the catalogue, which must outlive them.
 */
#include "framework/permissions/catalogue.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <utility>

namespace fw::permissions {
namespace {

struct Expansion {
  const Catalogue& catalogue;
  std::vector<ReachedPermission> reached;
  // Holds key and identifier together, so the same identifier under two keys counts as two
  // permissions.
  std::set<std::pair<std::string, std::string>> seen;
  std::vector<std::pair<std::string, std::string>> open_sets;  // the sets being expanded, to catch cycles

  Status visit(const std::string& key, const std::string& identifier) {
    auto entry = catalogue.find(key);
    if (entry == catalogue.end()) return make_error("No permissions are known under " + key);
    const PluginManifest& manifest = entry->second;

    // The default set is stored outside the map, so its name needs a case of its own. For the
    // rest, add() keeps an identifier from being both a set and a permission, so trying sets first
    // hides nothing.
    const PermissionSet* set =
        identifier == kDefaultSet ? &manifest.default_set : manifest.find_set(identifier);
    if (set) return visit_set(key, *set);
    if (const Permission* permission = manifest.find_permission(identifier)) {
      if (seen.emplace(key, identifier).second) reached.push_back({key, permission});
      return {};
    }
    return make_error("No permission " + identifier + " is known under " + key);
  }

  Status visit_set(const std::string& key, const PermissionSet& set) {
    std::pair<std::string, std::string> id{key, set.identifier};
    // Only sets on the current path count as a cycle. If a lists b and b lists a, the path is a, b
    // when a comes up again, and expansion fails; a set reached through two separate branches is
    // fine.
    if (std::find(open_sets.begin(), open_sets.end(), id) != open_sets.end())
      return make_error("The permission set " + key + ":" + set.identifier + " contains itself");
    open_sets.push_back(id);
    for (const auto& member : set.members) {
      // A qualified member names another entry: everything before its last ":" is the key.
      const auto colon = member.rfind(':');
      // For "core:window:default" the key is "core:window" and the identifier "default"; a name
      // without a colon stays within the current key.
      auto visited = colon == std::string::npos ? visit(key, member)
                                                : visit(member.substr(0, colon), member.substr(colon + 1));
      if (!visited) return visited;
    }
    open_sets.pop_back();
    return {};
  }
};

}  // namespace

void PluginManifest::add(Permission permission) {
  // Copied first, because the permission is moved from below and the identifier is still needed
  // for the message.
  auto id = permission.identifier;
  if (id == kDefaultSet || sets.contains(id) || !permissions.emplace(id, std::move(permission)).second)
    throw std::logic_error("The permission " + id + " is defined twice");
}

void PluginManifest::add(PermissionSet set) {
  auto id = set.identifier;
  if (id == kDefaultSet || permissions.contains(id) || !sets.emplace(id, std::move(set)).second)
    throw std::logic_error("The permission set " + id + " is defined twice");
}

const Permission* PluginManifest::find_permission(std::string_view identifier) const {
  auto it = permissions.find(std::string(identifier));
  return it == permissions.end() ? nullptr : &it->second;
}

const PermissionSet* PluginManifest::find_set(std::string_view identifier) const {
  auto it = sets.find(std::string(identifier));
  return it == sets.end() ? nullptr : &it->second;
}

std::string command_permission_id(std::string_view prefix, std::string_view command) {
  std::string id(prefix);
  id += command;
  // Starts after the prefix, so only the command's own underscores change.
  std::replace(id.begin() + static_cast<std::ptrdiff_t>(prefix.size()), id.end(), '_', '-');
  return id;
}

// The identifiers are rewritten with hyphens, but the command lists keep the original spelling. A
// command given twice throws from add().
void add_command_permissions(PluginManifest& manifest, std::span<const std::string_view> commands) {
  for (auto command : commands) {
    manifest.add(Permission{command_permission_id("allow-", command), {std::string(command)}, {}, {}, {}});
    manifest.add(Permission{command_permission_id("deny-", command), {}, {std::string(command)}, {}, {}});
  }
}

Result<std::vector<ReachedPermission>> expand(const Catalogue& catalogue, std::string_view key,
                                              std::string_view identifier) {
  Expansion expansion{catalogue, {}, {}, {}};
  if (auto visited = expansion.visit(std::string(key), std::string(identifier)); !visited)
    return make_error(visited.error());
  // The explicit move is needed because a member is not moved implicitly on return; without it the
  // vector would be copied.
  return std::move(expansion.reached);
}

}  // namespace fw::permissions
