#include "framework/gtk/window_set.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/command.h"
#include "framework/gtk/bridge_protocol.h"
#include "framework/gtk/event_delivery.h"
#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/navigation_policy.h"
#include "framework/gtk/secret_token.h"
#include "framework/gtk/view_settings.h"
#include "framework/gtk/window_frame.h"
#include "framework/gtk/window_style.h"

namespace fw::gtk {

struct WindowSet::Window {
  WindowSet* owner = nullptr;
  std::string label;
  std::string page_key;  // held by the page script of the view's top frame only
  GObjectPtr<WebKitUserContentManager> content;
  GObjectPtr<WebKitWebView> view;
  GObjectPtr<GtkWidget> frame;  // the GtkWindow
  std::unique_ptr<WindowFrame> controls;

  GtkWindow* gtk_window() const { return GTK_WINDOW(frame.get()); }

  // Our handlers carry this record as data; they are cut before the record goes.
  void disconnect() {
    controls.reset();
    g_signal_handlers_disconnect_by_data(frame.get(), this);
    g_signal_handlers_disconnect_by_data(view.get(), this);
    g_signal_handlers_disconnect_by_data(content.get(), this);
    const std::string channel(kChannelName);
    webkit_user_content_manager_unregister_script_message_handler(content.get(), channel.c_str());
    const std::string frame_channel(kFrameChannelName);
    webkit_user_content_manager_unregister_script_message_handler(content.get(), frame_channel.c_str());
  }
};

namespace {

std::string page_address(const std::string& url) {
  std::string_view path(url);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return std::string(kLocalOrigin) + "/" + std::string(path);
}

}  // namespace

WindowSet::WindowSet(Environment environment) : env_(std::move(environment)) {}

WindowSet::~WindowSet() {
  if (after_first_load_source_) g_source_remove(after_first_load_source_);
  for (auto& [label, window] : windows_) {
    window->disconnect();
    gtk_widget_destroy(window->frame.get());
  }
}

Status WindowSet::create(const WindowConfig& config, bool automated) {
  if (config.label.empty()) return make_error("A window needs a label");
  if (windows_.contains(config.label)) {
    return make_error("A window labelled " + config.label + " already exists");
  }

  auto page_key = random_token(32);
  if (!page_key) return make_error("Cannot make the page key of window " + config.label);

  auto window = std::make_unique<Window>();
  window->owner = this;
  window->label = config.label;
  window->page_key = std::move(*page_key);
  window->content = env_.pages->make_content_manager(window->page_key);
#ifdef QUELLARY_TEST_HOOKS
  window->view = take_ref(WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", env_.context, "user-content-manager",
                   window->content.get(), "is-controlled-by-automation", automated ? TRUE : FALSE, nullptr)));
#else
  (void)automated;  // a release build lets no view be driven by automation
  window->view =
      take_ref(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", env_.context,
                                            "user-content-manager", window->content.get(), nullptr)));
#endif
  window->frame = take_ref(gtk_window_new(GTK_WINDOW_TOPLEVEL));

  apply_view_settings(window->view.get(), config, env_.developer_build);
  apply_window_config(window->gtk_window(), window->view.get(), config);
  if (config.parent) {
    if (auto owner = windows_.find(*config.parent); owner != windows_.end()) {
      gtk_window_set_transient_for(window->gtk_window(), owner->second->gtk_window());
    }
  }
  gtk_container_add(GTK_CONTAINER(window->frame.get()), GTK_WIDGET(window->view.get()));

  keep_view_on_local_origin(window->view.get());
  Window* record = window.get();
  if (!config.visible) {
    // Its timers keep their times until it is first shown, and are throttled as usual when hidden after that.
    set_hidden_timer_throttling(record->view.get(), false);
    g_signal_connect(record->frame.get(), "map", G_CALLBACK(on_first_map), record);
  }
  g_signal_connect(record->frame.get(), "destroy", G_CALLBACK(on_window_destroyed), record);
  g_signal_connect(record->view.get(), "close", G_CALLBACK(on_view_close), record);
  g_signal_connect(record->view.get(), "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                   record);
  const std::string signal = "script-message-with-reply-received::" + std::string(kChannelName);
  g_signal_connect(record->content.get(), signal.c_str(), G_CALLBACK(on_message), record);
  // The view outlives the controls (both belong to the record), so the events may hold it plainly.
  record->controls = std::make_unique<WindowFrame>(
      record->label, record->gtk_window(), record->view.get(), record->content.get(), record->page_key,
      [view = record->view.get()](std::string_view event, const std::string& payload_json) {
        deliver_event_to_page(view, std::string(event), payload_json);
      });

  windows_.emplace(config.label, std::move(window));
  if (!first_made_) {
    first_made_ = true;
    first_label_ = config.label;
    g_signal_connect(record->view.get(), "load-changed", G_CALLBACK(on_first_load_changed), record);
  }

  webkit_web_view_load_uri(record->view.get(), page_address(config.url).c_str());
  gtk_widget_show(GTK_WIDGET(record->view.get()));
  if (config.visible) {
    gtk_widget_show(record->frame.get());
    if (config.focus) gtk_window_present(record->gtk_window());
  } else {
    // A window never realized has no size, so its page would lay out at none while it loads and do all its
    // layout again when the window is shown. Realized, it is given its first size now and stays unmapped:
    // nothing is on screen and the page still paints nothing until the window is shown.
    gtk_widget_realize(record->frame.get());
  }
  return {};
}

void WindowSet::after_first_load(std::function<void()> work) {
  after_first_load_.push_back(std::move(work));
  if (!first_label_) first_load_settled({});
}

void WindowSet::first_load_settled(const std::string& label) {
  if (first_label_ && label != *first_label_) return;
  first_label_.reset();
  if (after_first_load_.empty() || after_first_load_source_) return;
  after_first_load_source_ = g_idle_add_full(G_PRIORITY_LOW, run_after_first_load, this, nullptr);
}

gboolean WindowSet::run_after_first_load(gpointer data) {
  auto* self = static_cast<WindowSet*>(data);
  self->after_first_load_source_ = 0;
  auto waiting = std::move(self->after_first_load_);
  self->after_first_load_.clear();
  for (auto& work : waiting) work();
  return G_SOURCE_REMOVE;
}

void WindowSet::on_first_map(GtkWidget* frame, gpointer data) {
  g_signal_handlers_disconnect_by_func(frame, reinterpret_cast<gpointer>(on_first_map), data);
  set_hidden_timer_throttling(static_cast<Window*>(data)->view.get(), true);
}

void WindowSet::on_first_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  // A failed load ends with this event too.
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_first_load_changed), data);
  auto* window = static_cast<Window*>(data);
  window->owner->first_load_settled(window->label);
}

void WindowSet::request(const std::string& label, WindowRequest request) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  GtkWindow* window = it->second->gtk_window();
  switch (request) {
    case WindowRequest::show:
      gtk_widget_show(GTK_WIDGET(window));
      break;
    case WindowRequest::hide:
      gtk_widget_hide(GTK_WIDGET(window));
      break;
    case WindowRequest::maximize:
      gtk_window_maximize(window);
      break;
    case WindowRequest::unmaximize:
      gtk_window_unmaximize(window);
      break;
    case WindowRequest::minimize:
      gtk_window_iconify(window);
      break;
    case WindowRequest::center:
      center_window(window);
      break;
    case WindowRequest::set_focus: {
      // Only a window on screen takes the focus: presenting a hidden or minimised one would show it.
      GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
      const bool minimised = surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED) != 0;
      if (gtk_widget_get_visible(GTK_WIDGET(window)) && !minimised && !gtk_window_is_active(window)) {
        gtk_window_present(window);
      }
      break;
    }
    case WindowRequest::close:
      // A window is closed as if by the user (its delete event, then destruction); one never realized has no
      // frame to ask, and GTK would ignore the request.
      if (gtk_widget_get_realized(GTK_WIDGET(window))) {
        gtk_window_close(window);
      } else {
        gtk_widget_destroy(GTK_WIDGET(window));
      }
      break;
  }
}

WebKitWebView* WindowSet::view(const std::string& label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second->view.get();
}

#ifdef QUELLARY_TEST_HOOKS
Status WindowSet::drop_paths(const std::string& label, const std::vector<std::filesystem::path>& paths,
                             std::optional<PagePoint> at) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return make_error("No window labelled " + label);
  return it->second->controls->deliver_drop(paths, at);
}
#endif

void WindowSet::set_min_size(const std::string& label, std::optional<WindowSize> size) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  // The minimum is the page's area, as when the window was created from its configuration.
  auto length = [](double value) { return static_cast<int>(std::clamp(std::lround(value), 1L, 32767L)); };
  gtk_widget_set_size_request(GTK_WIDGET(it->second->view.get()), size ? length(size->width) : -1,
                              size ? length(size->height) : -1);
}

namespace {

// GTK draws a window dark when the application asks for the dark variant or the chosen theme is a dark one,
// else light; without a theme name it cannot tell.
std::optional<WindowTheme> drawn_theme(GtkWidget* widget) {
  GtkSettings* settings = gtk_widget_get_settings(widget);
  if (!settings) return std::nullopt;
  gboolean prefer_dark = FALSE;
  gchar* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
  const GCharPtr theme_name(name);
  if (prefer_dark) return WindowTheme::dark;
  if (!name || !*name) return std::nullopt;
  const GCharPtr lower(g_ascii_strdown(name, -1));
  return std::string_view(lower.get()).find("dark") != std::string_view::npos ? WindowTheme::dark
                                                                              : WindowTheme::light;
}

}  // namespace

Result<WindowState> WindowSet::state(const std::string& label) const {
  auto it = windows_.find(label);
  if (it == windows_.end()) return make_error("No window labelled " + label);
  GtkWindow* window = it->second->gtk_window();
  GtkWidget* widget = GTK_WIDGET(window);
  GtkWidget* view = GTK_WIDGET(it->second->view.get());
  // GDK 3 measures in logical pixels, positions in the root window's coordinates.
  WindowState state;
  state.visible = gtk_widget_get_visible(widget);
  state.maximized = gtk_window_is_maximized(window);
  state.focused = gtk_window_is_active(window);
  state.decorated = gtk_window_get_decorated(window);
  state.resizable = gtk_window_get_resizable(window);
  // The window manager offers maximising for any resizable window and minimising for every window.
  state.maximizable = state.resizable;
  state.minimizable = true;
  state.closable = gtk_window_get_deletable(window);
  state.enabled = gtk_widget_get_sensitive(widget);
  state.scale_factor = gtk_widget_get_scale_factor(widget);
  if (const char* title = gtk_window_get_title(window)) state.title = title;
  state.theme = drawn_theme(widget);

  int width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(window, &width, &height);
  gtk_window_get_position(window, &x, &y);
  state.inner_width = state.outer_width = width;
  state.inner_height = state.outer_height = height;
  state.inner_x = state.outer_x = x;
  state.inner_y = state.outer_y = y;
  GdkWindow* surface = gtk_widget_get_window(widget);
  if (surface && gtk_widget_get_realized(widget)) {
    const auto flags = gdk_window_get_state(surface);
    state.minimized = (flags & GDK_WINDOW_STATE_ICONIFIED) != 0;
    state.fullscreen = (flags & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    state.always_on_top = (flags & GDK_WINDOW_STATE_ABOVE) != 0;
    GdkRectangle frame{};
    gdk_window_get_frame_extents(surface, &frame);
    state.outer_x = frame.x;
    state.outer_y = frame.y;
    state.outer_width = frame.width;
    state.outer_height = frame.height;
    int origin_x = 0, origin_y = 0, view_x = 0, view_y = 0;
    gdk_window_get_origin(surface, &origin_x, &origin_y);
    gtk_widget_translate_coordinates(view, widget, 0, 0, &view_x, &view_y);
    state.inner_x = origin_x + view_x;
    state.inner_y = origin_y + view_y;
  }
  // Until the view is laid out it has no area of its own; it will fill the window's.
  if (gtk_widget_get_realized(view)) {
    GtkAllocation area{};
    gtk_widget_get_allocation(view, &area);
    state.inner_width = area.width;
    state.inner_height = area.height;
  }
  return state;
}

void WindowSet::destroy_all() {
  std::vector<std::string> labels;
  for (const auto& [label, window] : windows_) labels.push_back(label);
  for (const auto& label : labels) {
    if (auto it = windows_.find(label); it != windows_.end()) gtk_widget_destroy(it->second->frame.get());
  }
}

void WindowSet::release(Window& window) {
  auto node = windows_.extract(window.label);
  if (node.empty()) return;
  std::unique_ptr<Window> record = std::move(node.mapped());
  record->disconnect();
  env_.bridge->forget_window(record->label);
  first_load_settled(record->label);
  if (env_.on_destroyed) env_.on_destroyed(record->label);
  // `record` lets go of the frame, view and content manager here; GTK holds its own while it tears down.
}

void WindowSet::on_window_destroyed(GtkWidget*, gpointer data) {
  auto* window = static_cast<Window*>(data);
  window->owner->release(*window);
}

void WindowSet::on_view_close(WebKitWebView*, gpointer data) {
  // window.close() in the page, or WebDriver closing its window.
  gtk_widget_destroy(static_cast<Window*>(data)->frame.get());
}

gboolean WindowSet::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                               gpointer data) {
  auto* window = static_cast<Window*>(data);
  window->owner->env_.bridge->receive(window->label, window->view.get(), window->page_key, message, reply);
  return TRUE;  // the bridge answers, now or later
}

void WindowSet::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                          gpointer data) {
  auto* window = static_cast<Window*>(data);
  window->owner->first_load_settled(window->label);
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "it crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "it ran out of memory"
                                                                         : "it was ended";
  std::fprintf(stderr, "[gtk] the page of window %s is gone: %s (%s)\n", window->label.c_str(), why,
               webkit_web_view_get_uri(view) ? webkit_web_view_get_uri(view) : "no address");
}

}  // namespace fw::gtk
