#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/json.h"
#include "framework/result.h"

namespace fw::permissions {

// A scope entry: an object with one member, "path" (a path pattern) or "url" (a URL pattern).
using ScopeEntry = Json;

// Allows or denies commands of its entry, or carries scope entries.
struct Permission {
  std::string identifier;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::vector<ScopeEntry> allowed_scope;
  std::vector<ScopeEntry> denied_scope;
};

// Named members: permissions or sets of the same entry, or, written "<key>:default", another entry's default
// set.
struct PermissionSet {
  std::string identifier;
  std::vector<std::string> members;
};

inline constexpr std::string_view kDefaultSet = "default";

// Everything one namespace offers. Both maps iterate in byte order of the identifiers; neither holds the
// default set, which answers alone to "default".
struct PluginManifest {
  PermissionSet default_set{std::string(kDefaultSet), {}};
  std::map<std::string, Permission> permissions;
  std::map<std::string, PermissionSet> sets;

  // Adding an identifier that is already there is a programming error: it throws std::logic_error.
  void add(Permission permission);
  void add(PermissionSet set);

  const Permission* find_permission(std::string_view identifier) const;
  const PermissionSet* find_set(std::string_view identifier) const;
};

// The catalogue: one plugin manifest per key ("core:window", "fs", ...), in byte order of the keys.
using Catalogue = std::map<std::string, PluginManifest>;

// The identifier of a command's allow or deny permission: the prefix, then the command with "_" turned into
// "-" ("remove_at" gives "allow-remove-at").
std::string command_permission_id(std::string_view prefix, std::string_view command);

// Adds the pair allow-<command> / deny-<command> for every command.
void add_command_permissions(PluginManifest& manifest, std::span<const std::string_view> commands);

// A permission reached by expanding an identifier, with the key of the entry that holds it.
struct ReachedPermission {
  std::string key;
  const Permission* permission = nullptr;
};

// Expands an identifier within its key: "default" gives the default set; a set gives its members in member
// order, a member that is a set expanded in its turn and a qualified member ("<key>:default") in its own
// entry; a permission gives itself. A permission reached twice counts once. Fails on an unknown key or
// identifier, or a set that contains itself.
Result<std::vector<ReachedPermission>> expand(const Catalogue& catalogue, std::string_view key,
                                              std::string_view identifier);

}  // namespace fw::permissions
