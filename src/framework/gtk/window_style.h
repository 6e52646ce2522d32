#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "framework/window.h"

namespace fw::gtk {

// Gives a new, not yet shown window its title, sizes, placement, frame, colours and initial state. Shadows,
// the minimise and maximise buttons and the theme are the window manager's business here and are left to it.
void apply_window_config(GtkWindow* window, WebKitWebView* view, const WindowConfig& config);

// Moves a window to the middle of the work area of its monitor.
void center_window(GtkWindow* window);

}  // namespace fw::gtk
