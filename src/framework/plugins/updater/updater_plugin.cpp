#include "framework/plugins/standard_plugins.h"
#include "framework/plugins/unsupported_plugin.h"

namespace fw::plugins {

std::unique_ptr<Plugin> updater() { return std::make_unique<UnsupportedPlugin>("updater"); }

}  // namespace fw::plugins
