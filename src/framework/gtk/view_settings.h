#pragma once

#include <webkit2/webkit2.h>

#include "framework/window.h"

namespace fw::gtk {

// The web view's own settings for a window. The inspector and the page's console on standard output exist
// only in a developer build (the one with the test hooks); the view's default zoom keys need no switch, as
// WebKitGTK has none.
void apply_view_settings(WebKitWebView* view, const WindowConfig& config, bool developer_build);

}  // namespace fw::gtk
