#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/assets.h"
#include "framework/json.h"
#include "framework/permissions/grant.h"
#include "framework/semver.h"
#include "framework/url.h"
#include "framework/window.h"

namespace fw {

struct AppIdentity {
  std::string product_name;
  std::string version;
  std::string identifier;
};

// Path patterns ("$APPLOCALDATA/**") that the framework resolves against its base folders.
struct PathPatterns {
  std::vector<std::string> allowed;
  std::vector<std::string> denied;
};

struct SecurityConfig {
  std::optional<std::string> content_security_policy;  // absent: pages are served without a policy
  bool asset_protocol = false;                         // pages may load local files within the scope
  PathPatterns asset_protocol_scope;
};

// Used only while developing and packaging; the built program never contacts the development address.
struct BuildConfig {
  Url dev_url;
  std::string frontend_dist;
};

struct BundleConfig {
  std::vector<std::string> icons;  // read by the packaging step only
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string package_name;
  std::string authors;
  std::string description;
};

// RGBA pixels, 8 bits a channel, in read-only data that outlives the application.
struct WindowIcon {
  std::uint32_t width = 0, height = 0;
  std::span<const std::uint8_t> rgba;
};

// Everything the framework needs to run the application: built once, owned by the framework for the life of
// the process.
struct AppManifest {
  AppIdentity identity;
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  BuildConfig build;
  BundleConfig bundle;
  Json plugins = Json::object();  // plugin key -> its settings
  PackageInfo package;
  std::optional<WindowIcon> default_window_icon;
  AssetTable assets;
  // What pages may call. Absent: the application declares no permissions and no plugin call is checked, as
  // in a bare manifest that a framework test builds; the program always sets it.
  std::optional<permissions::PermissionManifest> permissions;
};

}  // namespace fw
