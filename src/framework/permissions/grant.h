#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/permissions/catalogue.h"
#include "framework/result.h"
#include "framework/scope/glob.h"

namespace fw::permissions {

// What a capability grants, and to which windows and pages. Only the embedded pages count as local.
struct Capability {
  std::string identifier;
  std::vector<std::string> windows;   // label patterns (globs, exact case)
  std::vector<std::string> webviews;  // label patterns
  bool local = true;
  std::vector<std::string> remote_origins;  // origin patterns of remote pages that get the same grant
  // Written "<key>:<identifier>", e.g. "core:window:allow-close" or "fs:default".
  std::vector<std::string> permissions;
};

// Who may call one command: pages of the local origin, or of remote origins matching a pattern, in windows or
// web views whose label matches one of the patterns.
struct GrantEntry {
  std::optional<scope::Glob> remote_origin;  // absent: the local origin
  std::vector<scope::Glob> windows;
  std::vector<scope::Glob> webviews;
  std::optional<std::uint64_t> scope_id;  // a command-specific scope
};

// Full command name ("plugin:window|close") -> its entries, in byte order of the names.
using CommandGrants = std::map<std::string, std::vector<GrantEntry>>;

struct ScopeLists {
  std::vector<ScopeEntry> allowed;
  std::vector<ScopeEntry> denied;
};

// The catalogue and what it resolves to for the application's capabilities. Read-only once built.
struct PermissionManifest {
  Catalogue catalogue;
  CommandGrants allowed;
  CommandGrants denied;
  std::map<std::uint64_t, ScopeLists> command_scopes;
  std::map<std::string, ScopeLists> global_scopes;  // catalogue key -> the scope every grant of it sees
  // Whether the program's own commands (names without "plugin:") need an allow-list entry as well.
  bool check_own_commands = false;

  const ScopeLists* global_scope(std::string_view key) const;
};

// The command-channel namespace of a catalogue key: the key without a leading "core:".
std::string_view command_namespace(std::string_view key);

// The entries that one capability gives each command it grants, its label and origin patterns compiled.
Result<std::vector<GrantEntry>> grant_entries(const Capability& capability);

// Resolves capabilities against the catalogue: every granted identifier is expanded in its key; each command
// that a reached permission allows (or denies) gets one entry under "plugin:<namespace>|<command>", and each
// reached permission that allows no command adds its scope entries to the global scope of its key, repeats
// kept. Fails on an identifier the catalogue does not know and on a label pattern that does not compile.
Result<PermissionManifest> resolve(Catalogue catalogue, std::span<const Capability> capabilities);

}  // namespace fw::permissions
