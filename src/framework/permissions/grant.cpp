/*
 * Turns the application's capabilities into lookup tables keyed by full command name and by
 * catalogue key. resolve splits each grant, expands it through the catalogue, and files what it
 * reaches as allowed, denied or global-scope data, while grant_entries supplies the compiled
 * patterns for each command. The first error from any step ends the run, so a caller gets a
 * complete manifest or none.
 */
#include "framework/permissions/grant.h"

#include <utility>

namespace fw::permissions {
namespace {

Result<std::vector<scope::Glob>> compile_labels(const std::vector<std::string>& patterns) {
  std::vector<scope::Glob> globs;
  for (const auto& pattern : patterns) {
    auto glob = scope::Glob::compile(pattern);
    if (!glob) return make_error("The label pattern " + pattern + " is not valid: " + glob.error());
    globs.push_back(std::move(*glob));
  }
  return globs;
}

void append(std::vector<ScopeEntry>& to, const std::vector<ScopeEntry>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

// Every grant entry compiles its own patterns, so entries stay independent values.
Result<std::vector<GrantEntry>> grant_entries(const Capability& capability) {
  std::vector<GrantEntry> entries;
  // Takes no origin for the local pages. A local capability with two remote origins therefore
  // yields three entries, and one that is not local and names no origins yields none.
  auto add = [&](std::optional<scope::Glob> origin) -> Status {
    auto windows = compile_labels(capability.windows);
    if (!windows) return make_error(windows.error());
    auto webviews = compile_labels(capability.webviews);
    if (!webviews) return make_error(webviews.error());
    entries.push_back(GrantEntry{std::move(origin), std::move(*windows), std::move(*webviews), std::nullopt});
    return {};
  };
  if (capability.local) {
    if (auto added = add(std::nullopt); !added) return make_error(added.error());
  }
  for (const auto& pattern : capability.remote_origins) {
    auto origin = scope::Glob::compile(pattern);
    if (!origin) return make_error("The origin pattern " + pattern + " is not valid: " + origin.error());
    if (auto added = add(std::move(*origin)); !added) return make_error(added.error());
  }
  return entries;
}

// The pointer leads into this manifest's map, so it must not outlive the manifest. Null means that
// no grant gave the key a global scope.
const ScopeLists* PermissionManifest::global_scope(std::string_view key) const {
  auto it = global_scopes.find(std::string(key));
  return it == global_scopes.end() ? nullptr : &it->second;
}

std::string_view command_namespace(std::string_view key) {
  constexpr std::string_view core = "core:";
  // substr stops at the end of a short key, so "fs" is compared whole and returned unchanged.
  return key.substr(0, core.size()) == core ? key.substr(core.size()) : key;
}

Result<PermissionManifest> resolve(Catalogue catalogue, std::span<const Capability> capabilities) {
  PermissionManifest manifest;
  // From here on the catalogue is read through the manifest, since the parameter has been moved
  // from.
  manifest.catalogue = std::move(catalogue);
  for (const auto& capability : capabilities) {
    for (const auto& grant : capability.permissions) {
      // The last colon splits, because a key may hold one itself: "core:window:allow-close" gives
      // "core:window" and "allow-close".
      const auto colon = grant.rfind(':');
      if (colon == std::string::npos)
        return make_error("The grant " + grant + " of " + capability.identifier + " names no key");
      auto reached = expand(manifest.catalogue, std::string_view(grant).substr(0, colon),
                            std::string_view(grant).substr(colon + 1));
      if (!reached) return make_error(reached.error());

      for (const auto& [key, permission] : *reached) {
        const std::string prefix = "plugin:" + std::string(command_namespace(key)) + "|";
        auto add_entries = [&](CommandGrants& grants, const std::vector<std::string>& commands) -> Status {
          for (const auto& command : commands) {
            auto entries = grant_entries(capability);
            if (!entries) return make_error(entries.error());
            // The lookup creates the list on first use, and later grants of the same command
            // append to it.
            auto& list = grants[prefix + command];
            for (auto& entry : *entries) list.push_back(std::move(entry));
          }
          return {};
        };
        if (auto added = add_entries(manifest.allowed, permission->allowed_commands); !added)
          return make_error(added.error());
        if (auto added = add_entries(manifest.denied, permission->denied_commands); !added)
          return make_error(added.error());
        const bool carries_scope = !permission->allowed_scope.empty() || !permission->denied_scope.empty();
        // The scope is filed under the full key, "core:window" rather than "window". A permission
        // that only denies commands still counts as allowing none.
        if (permission->allowed_commands.empty() && carries_scope) {
          auto& scope = manifest.global_scopes[key];
          append(scope.allowed, permission->allowed_scope);
          append(scope.denied, permission->denied_scope);
        }
      }
    }
  }
  return manifest;
}

}  // namespace fw::permissions
