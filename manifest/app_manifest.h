#pragma once

#include "framework/assets.h"
#include "framework/manifest.h"

namespace quellary::manifest {

// The configuration built into the program (identity, the main window, security and asset-protocol scope,
// build and bundle settings, plugin settings, package info, the default window icon and the permission
// manifest), joined with the embedded web interface. Built once at start-up; reads nothing from outside the
// program. Throws when a built-in value does not parse, which ends the start-up.
fw::AppManifest build_app_manifest(fw::AssetTable assets);

// The main window as the program creates it: hidden, maximised and undecorated, on the page's own background.
fw::WindowConfig main_window_definition();

}  // namespace quellary::manifest
