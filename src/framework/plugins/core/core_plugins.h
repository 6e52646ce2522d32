#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "framework/plugin.h"

namespace fw::plugins {

// The version of this framework, which pages may ask for beside the application's own.
inline constexpr std::string_view kFrameworkVersion = "1.0.0";
// The "app" command that answers kFrameworkVersion.
inline constexpr std::string_view kFrameworkVersionCommand = "toolkit_version";

// The framework's own command groups, which every application has: app, path, event, window, webview, and
// image, menu, tray and resources, which this framework does not offer to pages.
std::vector<std::unique_ptr<Plugin>> core_plugins();

std::unique_ptr<Plugin> app_commands();
std::unique_ptr<Plugin> path_commands();
std::unique_ptr<Plugin> event_commands();
std::unique_ptr<Plugin> webview_commands();
// Menus, tray icons and images belong to the application's native code here, and there are no resource
// handles for a page to close.
std::unique_ptr<Plugin> image_commands();
std::unique_ptr<Plugin> menu_commands();
std::unique_ptr<Plugin> tray_commands();
std::unique_ptr<Plugin> resources_commands();

}  // namespace fw::plugins
