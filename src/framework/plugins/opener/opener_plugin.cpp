#include "framework/plugins/standard_plugins.h"
#include "framework/plugins/unsupported_plugin.h"

namespace fw::plugins {

std::unique_ptr<Plugin> opener(OpenerOptions options) {
  (void)options;
  return std::make_unique<UnsupportedPlugin>("opener");
}

}  // namespace fw::plugins
