#pragma once

#include <webkit2/webkit2.h>

#include "framework/assets.h"

namespace fw::gtk {

// Serves the embedded web interface on app://localhost: the request path is the asset key ("/" is
// "/index.html"), the body the decompressed file. Any other host, and any key not in the table, gets a 404.
// `assets` must outlive the context.
void register_asset_scheme(WebKitWebContext* context, const AssetTable* assets);

}  // namespace fw::gtk
