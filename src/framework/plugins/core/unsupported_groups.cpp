/*
 * Each factory makes an UnsupportedPlugin that differs from the others only in its name, so the
 * image, menu, tray and resources groups share one implementation.
 */
#include "framework/plugins/core/core_plugins.h"
#include "framework/plugins/unsupported_plugin.h"

namespace fw::plugins {

std::unique_ptr<Plugin> image_commands() { return std::make_unique<UnsupportedPlugin>("image"); }
std::unique_ptr<Plugin> menu_commands() { return std::make_unique<UnsupportedPlugin>("menu"); }
std::unique_ptr<Plugin> tray_commands() { return std::make_unique<UnsupportedPlugin>("tray"); }
std::unique_ptr<Plugin> resources_commands() { return std::make_unique<UnsupportedPlugin>("resources"); }

}  // namespace fw::plugins
