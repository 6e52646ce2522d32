#include "framework/plugins/standard_plugins.h"
#include "framework/plugins/unsupported_plugin.h"

namespace fw::plugins {

std::unique_ptr<Plugin> process() { return std::make_unique<UnsupportedPlugin>("process"); }

}  // namespace fw::plugins
