#pragma once

#include <string_view>

#include "framework/permissions/grant.h"

namespace quellary::manifest {

// The program data folder (recordings and temporary uploads) on Linux. The Windows and macOS places of the
// same folder are in the asset-protocol scope already; on Linux none of them covers it.
inline constexpr std::string_view kLinuxProgramDataPattern = "$LOCALDATA/Quellary/**";

// What the web interface in window "main" may call: the framework's defaults, the window commands of its own
// title bar, the plugins' defaults, and reading and writing in the user's download, home and document folders
// (writing on the desktop and in the pictures folder).
fw::permissions::Capability main_window_capability();

// The catalogue and its resolution for window "main"; on Linux the fs scope also admits the program data
// folder. Throws std::runtime_error when the grant does not resolve.
fw::permissions::PermissionManifest build_permission_manifest();

}  // namespace quellary::manifest
