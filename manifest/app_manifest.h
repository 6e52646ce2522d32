#pragma once

#include "framework/assets.h"
#include "framework/manifest.h"

namespace quellary::manifest {

// The configuration built into the program, joined with the embedded web interface. Built once at start-up.
fw::AppManifest build_app_manifest(fw::AssetTable assets);

// The main window as the program creates it: hidden, maximised and undecorated, on the page's own background.
fw::WindowConfig main_window_definition();

}  // namespace quellary::manifest
