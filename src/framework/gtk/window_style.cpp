/*
 * Applies a window's configuration through GTK and WebKit calls, and centres a window on request.
 * WindowSet::create runs apply_window_config once on a new frame and view, before either is
 * realized, so visual, hints and sizes are in place when the native window is made. Sizes all pass
 * through one rounding helper, and the background is settled on the frame and the view together,
 * since either could cover the other. center_window may come at any later time and acts by whether
 * the window is mapped.
 */
#include "framework/gtk/window_style.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "framework/gtk/gobject_ptr.h"

namespace fw::gtk {
namespace {

// Rounds to the nearest whole pixel and keeps it within 1 to 32767: 799.5 gives 800, 0.2 gives 1
// and 40000 gives 32767.
int pixels(double length) { return static_cast<int>(std::clamp(std::lround(length), 1L, 32767L)); }

GdkRGBA rgba_of(const Rgba& c) { return GdkRGBA{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0}; }

// The provider is added to this window's own style context, so other windows keep their theme
// background. The context takes its own reference, which lets the local one go on return.
void paint_window_background(GtkWindow* window, const GdkRGBA& colour) {
  GCharPtr css_colour(gdk_rgba_to_string(&colour));
  const std::string css = std::string("window { background-color: ") + css_colour.get() + "; }";
  auto provider = adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                 GTK_STYLE_PROVIDER(provider.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// A window shows what is behind it only with an alpha channel from the screen and no background of its own.
void make_transparent(GtkWindow* window, WebKitWebView* view) {
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
  // A visual must be chosen before the widget is realized. Without an alpha visual the window
  // keeps its default one.
  if (GdkVisual* visual = screen ? gdk_screen_get_rgba_visual(screen) : nullptr) {
    gtk_widget_set_visual(GTK_WIDGET(window), visual);
  }
  gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  const GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);
}

}  // namespace

void apply_window_config(GtkWindow* window, WebKitWebView* view, const WindowConfig& config) {
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, pixels(config.width), pixels(config.height));
  if (config.min_width || config.min_height) {
    // The minimum is the page's area, so it is asked of the view, not of the frame around it.
    gtk_widget_set_size_request(GTK_WIDGET(view), config.min_width ? pixels(*config.min_width) : -1,
                                config.min_height ? pixels(*config.min_height) : -1);
  }
  if (config.max_width || config.max_height) {
    // The one hint flag covers both lengths, so a missing limit needs a value: a maximum width of
    // 800 alone gives 800 × 32767.
    GdkGeometry limits{};
    limits.max_width = config.max_width ? pixels(*config.max_width) : G_MAXSHORT;
    limits.max_height = config.max_height ? pixels(*config.max_height) : G_MAXSHORT;
    gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MAX_SIZE);
  }
  // A position counts only when both coordinates are given; x alone falls through to centring.
  // Coordinates are not clamped, as they may be negative.
  if (config.x && config.y) {
    gtk_window_move(window, static_cast<int>(std::lround(*config.x)),
                    static_cast<int>(std::lround(*config.y)));
  } else if (config.center) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }

  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_deletable(window, config.closable);
  if (!config.focus) gtk_window_set_focus_on_map(window, FALSE);
  if (!config.focusable) gtk_window_set_accept_focus(window, FALSE);
  if (config.always_on_top) gtk_window_set_keep_above(window, TRUE);
  if (config.always_on_bottom) gtk_window_set_keep_below(window, TRUE);
  if (config.visible_on_all_workspaces) gtk_window_stick(window);
  if (config.skip_taskbar) {
    gtk_window_set_skip_taskbar_hint(window, TRUE);
    gtk_window_set_skip_pager_hint(window, TRUE);
  }

  // Transparency wins: a background colour given with it is ignored.
  if (config.transparent) {
    make_transparent(window, view);
  } else if (config.background_color) {
    GdkRGBA colour = rgba_of(*config.background_color);
    colour.alpha = 1.0;  // without an alpha channel from the screen a see-through colour would be garbage
    paint_window_background(window, colour);
    webkit_web_view_set_background_color(view, &colour);
  }
  // Both are kept by GTK until the window is mapped.
  if (config.maximized) gtk_window_maximize(window);
  if (config.fullscreen) gtk_window_fullscreen(window);
}

void center_window(GtkWindow* window) {
  GtkWidget* widget = GTK_WIDGET(window);
  GdkWindow* surface = gtk_widget_get_window(widget);
  if (!gtk_widget_get_mapped(widget) || !surface) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    return;
  }
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, surface);
  if (!monitor) return;
  // The work area leaves out panels and starts at the monitor's own offset. With an area of 1920 ×
  // 1050 at (1920, 30), an 800 × 600 window goes to (2480, 255).
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  gtk_window_move(window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

}  // namespace fw::gtk
