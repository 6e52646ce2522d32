/*
 * Builds a new set of the framework's own command groups, one object from each factory. The caller
 * owns them all, and the vector keeps the order of the calls below.
 */
#include "framework/plugins/core/core_plugins.h"

#include "framework/plugins/window_commands.h"

namespace fw::plugins {

std::vector<std::unique_ptr<Plugin>> core_plugins() {
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(app_commands());
  plugins.push_back(path_commands());
  plugins.push_back(event_commands());
  plugins.push_back(window_commands());
  plugins.push_back(webview_commands());
  plugins.push_back(image_commands());
  plugins.push_back(menu_commands());
  plugins.push_back(tray_commands());
  plugins.push_back(resources_commands());
  return plugins;
}

}  // namespace fw::plugins
