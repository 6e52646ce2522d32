#pragma once

#include <webkit2/webkit2.h>

#include "framework/window.h"

namespace fw::gtk {

// The web view's own settings for a window. The inspector and the page's console on standard output exist
// only in a developer build (the one with the test hooks); the view's default zoom keys need no switch, as
// WebKitGTK has none.
void apply_view_settings(WebKitWebView* view, const WindowConfig& config, bool developer_build);

// While its window is hidden, WebKit lets a page's timers fire only on whole seconds after a few seconds; a
// page that works unseen until it shows its window (the start page behind the splash) would be held up by
// that.
void set_hidden_timer_throttling(WebKitWebView* view, bool throttled);

}  // namespace fw::gtk
