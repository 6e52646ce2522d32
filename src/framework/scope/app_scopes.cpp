/*
 * Builds path and URL scopes from the manifest's allowed and denied entries, resolving path
 * patterns against the base folders. Nothing is cached: each call builds a new scope, so a caller
 * holding an earlier one does not see later changes to the environment.
 */
#include "framework/scope/app_scopes.h"

namespace fw::scope {

BaseDirectories app_base_directories(const AppHandle& app) {
  return BaseDirectories::from_environment(app.manifest().identity.identifier, app.resource_dir());
}

PathScope global_path_scope(const AppHandle& app, std::string_view key) {
  const auto& permissions = app.manifest().permissions;
  const auto* scope = permissions ? permissions->global_scope(key) : nullptr;
  // Covers both a manifest without permissions and a key without a global scope.
  if (!scope) return {};
  return PathScope::from_entries(scope->allowed, scope->denied, app_base_directories(app));
}

UrlScope global_url_scope(const AppHandle& app, std::string_view key) {
  const auto& permissions = app.manifest().permissions;
  const auto* scope = permissions ? permissions->global_scope(key) : nullptr;
  if (!scope) return {};
  return UrlScope::from_entries(scope->allowed, scope->denied);
}

PathScope asset_protocol_scope(const AppHandle& app) {
  return asset_protocol_scope(app.manifest(), app.resource_dir());
}

PathScope asset_protocol_scope(const AppManifest& manifest, const std::filesystem::path& resource_dir) {
  const auto& security = manifest.security;
  // Tested first, so entries listed while the protocol is off have no effect.
  if (!security.asset_protocol) return {};
  return PathScope(security.asset_protocol_scope.allowed, security.asset_protocol_scope.denied,
                   BaseDirectories::from_environment(manifest.identity.identifier, resource_dir));
}

}  // namespace fw::scope
