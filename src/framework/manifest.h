#pragma once

#include <string>
#include <vector>

#include "framework/assets.h"
#include "framework/json.h"
#include "framework/window.h"

namespace fw {

struct AppIdentity {
  std::string product_name;
  std::string version;
  std::string identifier;
};

// Everything the framework needs to run the application: built once, owned by the framework for the life of
// the process.
struct AppManifest {
  AppIdentity identity;
  std::vector<WindowConfig> windows;
  Json plugins = Json::object();  // plugin key -> its settings
  AssetTable assets;
};

}  // namespace fw
