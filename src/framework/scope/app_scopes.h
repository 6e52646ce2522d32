#pragma once

#include "framework/app.h"
#include "framework/scope/path_scope.h"
#include "framework/scope/url_scope.h"

namespace fw::scope {

// The base folders of the running application (its identifier, its resource folder, the environment now).
BaseDirectories app_base_directories(const AppHandle& app);

// The scopes that the framework and its plugins enforce, from the application's manifest. A manifest without
// permissions, or without a global scope for the key, gives an empty scope, which admits nothing.
PathScope global_path_scope(const AppHandle& app, std::string_view key);
UrlScope global_url_scope(const AppHandle& app, std::string_view key);
// What the asset protocol may serve; nothing when the protocol is off. The second form is for a backend,
// which has the manifest and the executable's folder but no application handle.
PathScope asset_protocol_scope(const AppHandle& app);
PathScope asset_protocol_scope(const AppManifest& manifest, const std::filesystem::path& resource_dir);

}  // namespace fw::scope
