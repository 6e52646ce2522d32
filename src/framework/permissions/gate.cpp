/*
 * Decides whether a plugin command may be called from a given window, webview and origin. The
 * manifest's denied and allowed lists are searched in the same way, and a matching denial
 * outweighs any grant.
 */
#include "framework/permissions/gate.h"

#include <algorithm>

#include "framework/command.h"

namespace fw::permissions {
namespace {

bool any_matches(const std::vector<scope::Glob>& patterns, std::string_view text) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const scope::Glob& g) { return g.matches(text); });
}

// An entry without a remote origin covers local pages only, and one with it never covers a local
// page, even if its pattern would match. After that, a match on either the window or the webview
// label is enough.
bool entry_admits(const GrantEntry& entry, const CallSite& site) {
  const bool origin_ok = entry.remote_origin
                             ? !is_local_origin(site.origin) && entry.remote_origin->matches(site.origin)
                             : is_local_origin(site.origin);
  return origin_ok &&
         (any_matches(entry.windows, site.window_label) || any_matches(entry.webviews, site.webview_label));
}

bool listed_for(const CommandGrants& grants, std::string_view command, const CallSite& site) {
  auto it = grants.find(std::string(command));
  if (it == grants.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(),
                     [&](const GrantEntry& e) { return entry_admits(e, site); });
}

}  // namespace

std::string command_not_allowed(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by the permissions granted to this window";
}

Status check_plugin_command(const PermissionManifest& manifest, std::string_view command,
                            const CallSite& site) {
  // Let through before either list is consulted, so no grant or denial affects it.
  if (command == kDataChannelCommand) return {};
  // A command found in neither list is refused.
  if (listed_for(manifest.denied, command, site) || !listed_for(manifest.allowed, command, site))
    return make_error(command_not_allowed(command));
  return {};
}

}  // namespace fw::permissions
