#pragma once

#include "framework/assets.h"

// The web interface built into the executable: every file of the web build's output folder (dist/), generated
// at build time by tools/asset-packer into the library quellary_assets. A view over constant data: calling it
// builds nothing and decompresses nothing.
fw::AssetTable embedded_asset_table();
