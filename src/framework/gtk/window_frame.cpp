#include "framework/gtk/window_frame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>

#include "framework/gtk/bridge_protocol.h"
#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/secret_token.h"
#include "framework/json.h"

namespace fw::gtk {
namespace {

// Wide enough to hit with a mouse, narrow enough that the page keeps its own edges' controls.
constexpr int kResizeBorder = 5;
constexpr char kUriListTarget[] = "text/uri-list";

#ifdef QUELLARY_TEST_HOOKS
std::function<void(const FrameGesture&)>& gesture_recorder() {
  static std::function<void(const FrameGesture&)> recorder;
  return recorder;
}
#endif

const char* cursor_name(GdkWindowEdge edge) {
  switch (edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST:
      return "nw-resize";
    case GDK_WINDOW_EDGE_NORTH:
      return "n-resize";
    case GDK_WINDOW_EDGE_NORTH_EAST:
      return "ne-resize";
    case GDK_WINDOW_EDGE_WEST:
      return "w-resize";
    case GDK_WINDOW_EDGE_EAST:
      return "e-resize";
    case GDK_WINDOW_EDGE_SOUTH_WEST:
      return "sw-resize";
    case GDK_WINDOW_EDGE_SOUTH:
      return "s-resize";
    case GDK_WINDOW_EDGE_SOUTH_EAST:
      return "se-resize";
  }
  return "default";
}

// GTK calls back from C: nothing may leave a handler, whatever goes wrong inside it.
template <class F>
auto guarded(const char* what, F&& body, decltype(body()) fallback) -> decltype(body()) {
  try {
    return body();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "[gtk] %s failed: %s\n", what, error.what());
  } catch (...) {
    std::fprintf(stderr, "[gtk] %s failed\n", what);
  }
  return fallback;
}

template <class F>
void guarded_void(const char* what, F&& body) {
  guarded(
      what,
      [&] {
        body();
        return 0;
      },
      0);
}

Json position_json(double x, double y) { return Json{{"x", std::lround(x)}, {"y", std::lround(y)}}; }

std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

std::vector<std::string> paths_from_uri_list(std::string_view uri_list) {
  std::vector<std::string> paths;
  const std::string text(uri_list);  // g_uri_list_extract_uris wants a terminated string
  std::unique_ptr<gchar*, ReleaseWith<g_strfreev>> uris(g_uri_list_extract_uris(text.c_str()));
  if (!uris) return paths;
  for (gchar** uri = uris.get(); *uri; ++uri) {
    // g_filename_from_uri refuses other schemes but hands back a path on another machine too; that one is no
    // file here.
    gchar* host_name = nullptr;
    GCharPtr path(g_filename_from_uri(*uri, &host_name, nullptr));
    GCharPtr host(host_name);
    if (host && g_ascii_strcasecmp(host.get(), "localhost") != 0) continue;
    if (path && g_path_is_absolute(path.get())) paths.emplace_back(path.get());
  }
  return paths;
}

std::optional<GdkWindowEdge> edge_at(double x, double y, int width, int height, int border) {
  if (width <= 0 || height <= 0 || x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
  // A window too small for two borders still keeps a middle that belongs to the page.
  const double bx = std::min<double>(border, width / 3.0);
  const double by = std::min<double>(border, height / 3.0);
  const int column = x < bx ? 0 : (x >= width - bx ? 2 : 1);
  const int row = y < by ? 0 : (y >= height - by ? 2 : 1);
  static constexpr std::array<std::array<int, 3>, 3> kEdges = {{
      {GDK_WINDOW_EDGE_NORTH_WEST, GDK_WINDOW_EDGE_NORTH, GDK_WINDOW_EDGE_NORTH_EAST},
      {GDK_WINDOW_EDGE_WEST, -1, GDK_WINDOW_EDGE_EAST},
      {GDK_WINDOW_EDGE_SOUTH_WEST, GDK_WINDOW_EDGE_SOUTH, GDK_WINDOW_EDGE_SOUTH_EAST},
  }};
  const int edge = kEdges[row][column];
  if (edge < 0) return std::nullopt;
  return static_cast<GdkWindowEdge>(edge);
}

void record_frame_gestures(std::function<void(const FrameGesture&)> recorder) {
#ifdef QUELLARY_TEST_HOOKS
  gesture_recorder() = std::move(recorder);
#else
  (void)recorder;  // a release build always asks the window manager
#endif
}

WindowFrame::WindowFrame(std::string label, GtkWindow* window, WebKitWebView* view,
                         WebKitUserContentManager* content, std::string page_key, Emit emit)
    : label_(std::move(label)),
      window_(window),
      view_(view),
      content_(content),
      page_key_(std::move(page_key)),
      emit_(std::move(emit)) {
  GtkWidget* view_widget = GTK_WIDGET(view_);
  gtk_widget_add_events(view_widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                         GDK_POINTER_MOTION_MASK | GDK_LEAVE_NOTIFY_MASK);
  // Connected before WebKit's own class handlers run, so that a press on an edge never reaches the page.
  g_signal_connect(view_widget, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_widget, "button-release-event", G_CALLBACK(on_button_release), this);
  g_signal_connect(view_widget, "motion-notify-event", G_CALLBACK(on_motion), this);
  g_signal_connect(view_widget, "leave-notify-event", G_CALLBACK(on_leave), this);
  g_signal_connect(view_widget, "size-allocate", G_CALLBACK(on_size_allocate), this);
  const std::string signal = "script-message-with-reply-received::" + std::string(kFrameChannelName);
  g_signal_connect(content_, signal.c_str(), G_CALLBACK(on_frame_message), this);

  // Files dropped on the window are the page's events, not WebKit's: without a drop target of its own the
  // view leaves the drag to the window, and WebKit can neither open a dropped file nor navigate to it.
  gtk_drag_dest_unset(view_widget);
  static const GtkTargetEntry kTargets[] = {{const_cast<gchar*>(kUriListTarget), 0, 0}};
  gtk_drag_dest_set(GTK_WIDGET(window_), static_cast<GtkDestDefaults>(0), kTargets, G_N_ELEMENTS(kTargets),
                    GDK_ACTION_COPY);
  g_signal_connect(window_, "drag-motion", G_CALLBACK(on_drag_motion), this);
  g_signal_connect(window_, "drag-leave", G_CALLBACK(on_drag_leave), this);
  g_signal_connect(window_, "drag-drop", G_CALLBACK(on_drag_drop), this);
  g_signal_connect(window_, "drag-data-received", G_CALLBACK(on_drag_data_received), this);
}

WindowFrame::~WindowFrame() {
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(content_, this);
  if (leave_source_) g_source_remove(leave_source_);
  if (page_cursor_) g_object_unref(page_cursor_);
}

bool WindowFrame::may_resize() const {
  // A decorated window has the window manager's edges; a maximised or full-screen one has none to pull.
  if (gtk_window_get_decorated(window_) || !gtk_window_get_resizable(window_)) return false;
  if (gtk_window_is_maximized(window_)) return false;
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
  return !surface || (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN) == 0;
}

std::optional<GdkWindowEdge> WindowFrame::edge_under(double x, double y) const {
  if (!may_resize()) return std::nullopt;
  GtkWidget* view = GTK_WIDGET(view_);
  return edge_at(x, y, gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view),
                 kResizeBorder);
}

void WindowFrame::show_edge(std::optional<GdkWindowEdge> edge) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(view_));
  if (!surface) return;
  if (edge) {
    // The page's cursor is kept to be put back when the pointer leaves the edge: WebKit sets it only when
    // the page changes it.
    if (!cursor_on_edge_) {
      if (GdkCursor* current = gdk_window_get_cursor(surface))
        page_cursor_ = GDK_CURSOR(g_object_ref(current));
      cursor_on_edge_ = true;
    }
    auto cursor = adopt(gdk_cursor_new_from_name(gdk_window_get_display(surface), cursor_name(*edge)));
    gdk_window_set_cursor(surface, cursor.get());
  } else if (cursor_on_edge_) {
    gdk_window_set_cursor(surface, page_cursor_);
    if (page_cursor_) g_object_unref(page_cursor_);
    page_cursor_ = nullptr;
    cursor_on_edge_ = false;
  }
}

void WindowFrame::perform(const FrameGesture& gesture) {
#ifdef QUELLARY_TEST_HOOKS
  if (gesture_recorder()) {
    gesture_recorder()(gesture);
    return;
  }
#endif
  switch (gesture.kind) {
    case FrameGesture::Kind::move:
      gtk_window_begin_move_drag(window_, static_cast<gint>(gesture.button), gesture.root_x, gesture.root_y,
                                 gesture.time);
      break;
    case FrameGesture::Kind::resize:
      gtk_window_begin_resize_drag(window_, gesture.edge, static_cast<gint>(gesture.button), gesture.root_x,
                                   gesture.root_y, gesture.time);
      break;
    case FrameGesture::Kind::toggle_maximize:
      if (gtk_window_is_maximized(window_)) {
        gtk_window_unmaximize(window_);
      } else {
        gtk_window_maximize(window_);
      }
      break;
  }
}

void WindowFrame::frame_request(std::string_view what) {
  // Only a press the view itself saw, with its button still held, moves the window: the page says where the
  // press landed, never when or where the pointer is.
  if (!press_) return;
  const GdkEventButton& press = press_->button;
  FrameGesture gesture;
  gesture.label = label_;
  gesture.button = press.button;
  gesture.root_x = static_cast<int>(std::lround(press.x_root));
  gesture.root_y = static_cast<int>(std::lround(press.y_root));
  gesture.time = press.time;
  if (what == kFrameMove) {
    gesture.kind = FrameGesture::Kind::move;
  } else if (what == kFrameToggleMaximize) {
    if (!gtk_window_get_resizable(window_)) return;
    gesture.kind = FrameGesture::Kind::toggle_maximize;
  } else {
    return;
  }
  press_.reset();  // the window manager owns the pointer from here; one press, one gesture
  perform(gesture);
}

gboolean WindowFrame::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  return guarded(
      "a press on the window",
      [&]() -> gboolean {
        auto* self = static_cast<WindowFrame*>(data);
        if (event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS) return FALSE;
        self->press_.reset(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
        if (auto edge = self->edge_under(event->x, event->y)) {
          self->press_.reset();
          FrameGesture gesture;
          gesture.kind = FrameGesture::Kind::resize;
          gesture.label = self->label_;
          gesture.edge = *edge;
          gesture.button = event->button;
          gesture.root_x = static_cast<int>(std::lround(event->x_root));
          gesture.root_y = static_cast<int>(std::lround(event->y_root));
          gesture.time = event->time;
          self->perform(gesture);
          return TRUE;  // the edge is the frame's, not the page's
        }
        return FALSE;
      },
      FALSE);
}

gboolean WindowFrame::on_button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  guarded_void("a release on the window", [&] {
    if (event->button == GDK_BUTTON_PRIMARY) static_cast<WindowFrame*>(data)->press_.reset();
  });
  return FALSE;
}

gboolean WindowFrame::on_motion(GtkWidget*, GdkEventMotion* event, gpointer data) {
  return guarded(
      "pointer motion on the window",
      [&]() -> gboolean {
        auto* self = static_cast<WindowFrame*>(data);
        // While a button is down the page keeps the pointer (a selection, a slider) even across the edge.
        const bool button_down =
            (event->state & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK)) != 0;
        const auto edge = button_down ? std::nullopt : self->edge_under(event->x, event->y);
        self->show_edge(edge);
        return edge ? TRUE : FALSE;  // the page does not hover what is the frame's
      },
      FALSE);
}

gboolean WindowFrame::on_leave(GtkWidget*, GdkEventCrossing*, gpointer data) {
  guarded_void("the pointer leaving the window",
               [&] { static_cast<WindowFrame*>(data)->show_edge(std::nullopt); });
  return FALSE;
}

void WindowFrame::on_size_allocate(GtkWidget* widget, GdkRectangle* area, gpointer data) {
  guarded_void("a new size of the window", [&] {
    auto* self = static_cast<WindowFrame*>(data);
    const int scale = gtk_widget_get_scale_factor(widget);
    const int width = area->width * scale;
    const int height = area->height * scale;
    // GTK allocates again for many reasons; the page hears only of sizes that changed.
    if (width == self->last_width_ && height == self->last_height_) return;
    self->last_width_ = width;
    self->last_height_ = height;
    self->emit_(kResizedEvent, dump(Json{{"width", width}, {"height", height}}));
  });
}

gboolean WindowFrame::on_frame_message(WebKitUserContentManager*, JSCValue* message,
                                       WebKitScriptMessageReply* reply, gpointer data) {
  guarded_void("a drag-area request", [&] {
    auto* self = static_cast<WindowFrame*>(data);
    if (!jsc_value_is_object(message)) return;
    const auto text_member = [&](std::string_view name) -> std::optional<std::string> {
      auto value = adopt(jsc_value_object_get_property(message, std::string(name).c_str()));
      if (!value || !jsc_value_is_string(value.get())) return std::nullopt;
      GCharPtr text(jsc_value_to_string(value.get()));
      return text ? std::optional<std::string>(text.get()) : std::nullopt;
    };
    const auto key = text_member(kKeyMember);
    const auto request = text_member(kFrameRequestMember);
    if (key && request && same_text(*key, self->page_key_)) self->frame_request(*request);
  });
  // The page does not wait for the answer; it is given so that WebKit can let go of the message.
  guarded_void("answering a drag-area request", [&] {
    auto nothing = adopt(jsc_value_new_null(jsc_value_get_context(message)));
    webkit_script_message_reply_return_value(reply, nothing.get());
  });
  return TRUE;
}

void WindowFrame::note_position(gint x, gint y) {
  // The page's coordinates: from the view's top left corner, in physical pixels like its sizes.
  gint view_x = x, view_y = y;
  gtk_widget_translate_coordinates(GTK_WIDGET(window_), GTK_WIDGET(view_), x, y, &view_x, &view_y);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(view_));
  drag_x_ = static_cast<double>(view_x) * scale;
  drag_y_ = static_cast<double>(view_y) * scale;
}

void WindowFrame::emit_drag(const std::string& payload_json) { emit_(kDragDropEvent, payload_json); }

void WindowFrame::end_drag() {
  drag_inside_ = false;
  drag_entered_ = false;
  dropping_ = false;
  if (leave_source_) {
    g_source_remove(leave_source_);
    leave_source_ = 0;
  }
}

// The steps of a drag over the window, whatever delivers it: GTK's handlers below for a drag from the
// desktop, deliver_drop() for the test build's. `request_data` asks for the dragged data, which arrives at
// drag_data_arrived(), now or later.
void WindowFrame::drag_moved(gint x, gint y, const std::function<void()>& request_data) {
  if (leave_source_) {  // back in before the leave settled: the same drag goes on
    g_source_remove(leave_source_);
    leave_source_ = 0;
  }
  note_position(x, y);
  if (!drag_inside_) {
    drag_inside_ = true;
    drag_entered_ = false;
    // The paths come with the data, which arrives later; the page hears of the drag then.
    request_data();
  } else if (drag_entered_) {
    emit_drag(dump(Json{{"type", "over"}, {"position", position_json(drag_x_, drag_y_)}}));
  }
}

void WindowFrame::drag_left() {
  // GTK also leaves just before a drop; the leave counts only if no drop follows in the same turn.
  if (drag_inside_ && !leave_source_) {
    leave_source_ = g_idle_add_full(G_PRIORITY_HIGH_IDLE, on_leave_settled, this, nullptr);
  }
}

void WindowFrame::drag_dropped(gint x, gint y, const std::function<void()>& request_data) {
  if (leave_source_) {
    g_source_remove(leave_source_);
    leave_source_ = 0;
  }
  note_position(x, y);
  drag_inside_ = true;
  dropping_ = true;
  request_data();
}

WindowFrame::DataOutcome WindowFrame::drag_data_arrived(std::string_view uri_list) {
  const std::vector<std::string> paths = paths_from_uri_list(uri_list);
  const Json position = position_json(drag_x_, drag_y_);
  if (dropping_) {
    end_drag();
    emit_drag(dump(Json{{"type", "drop"}, {"paths", paths}, {"position", position}}));
    return DataOutcome{true, !paths.empty()};
  }
  if (drag_inside_ && !drag_entered_) {
    drag_entered_ = true;
    emit_drag(dump(Json{{"type", "enter"}, {"paths", paths}, {"position", position}}));
  }
  return DataOutcome{};
}

gboolean WindowFrame::on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                                     gpointer data) {
  return guarded(
      "a drag over the window",
      [&]() -> gboolean {
        auto* self = static_cast<WindowFrame*>(data);
        const GdkAtom target = gtk_drag_dest_find_target(widget, context, nullptr);
        if (target == GDK_NONE) {
          gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
          return FALSE;
        }
        self->drag_moved(x, y, [&] { gtk_drag_get_data(widget, context, target, time); });
        gdk_drag_status(context, GDK_ACTION_COPY, time);
        return TRUE;
      },
      FALSE);
}

void WindowFrame::on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer data) {
  guarded_void("a drag leaving the window", [&] { static_cast<WindowFrame*>(data)->drag_left(); });
}

gboolean WindowFrame::on_leave_settled(gpointer data) {
  guarded_void("a drag that left the window", [&] {
    auto* self = static_cast<WindowFrame*>(data);
    self->leave_source_ = 0;
    const bool entered = self->drag_entered_;
    self->end_drag();
    if (entered) self->emit_drag(dump(Json{{"type", "leave"}}));
  });
  return G_SOURCE_REMOVE;
}

gboolean WindowFrame::on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                                   gpointer data) {
  return guarded(
      "a drop on the window",
      [&]() -> gboolean {
        auto* self = static_cast<WindowFrame*>(data);
        const GdkAtom target = gtk_drag_dest_find_target(widget, context, nullptr);
        if (target == GDK_NONE) {
          if (self->leave_source_) {
            g_source_remove(self->leave_source_);
            self->leave_source_ = 0;
          }
          self->end_drag();
          return FALSE;
        }
        self->drag_dropped(x, y, [&] { gtk_drag_get_data(widget, context, target, time); });
        return TRUE;
      },
      FALSE);
}

void WindowFrame::on_drag_data_received(GtkWidget*, GdkDragContext* context, gint, gint,
                                        GtkSelectionData* selection, guint, guint time, gpointer data) {
  auto* self = static_cast<WindowFrame*>(data);
  DataOutcome outcome;
  guarded_void("files dragged over the window", [&] {
    const guchar* bytes = selection ? gtk_selection_data_get_data(selection) : nullptr;
    const gint length = selection ? gtk_selection_data_get_length(selection) : -1;
    const std::string_view list = bytes && length > 0 ? std::string_view(reinterpret_cast<const char*>(bytes),
                                                                         static_cast<std::size_t>(length))
                                                      : std::string_view();
    outcome = self->drag_data_arrived(list);
  });
  // The source waits for the answer to a drop, whatever happened to the data.
  if (outcome.finished || self->dropping_) {
    self->dropping_ = false;
    gtk_drag_finish(context, outcome.success ? TRUE : FALSE, FALSE, time);
  }
}

#ifdef QUELLARY_TEST_HOOKS
Status WindowFrame::deliver_drop(const std::vector<std::filesystem::path>& paths,
                                 std::optional<PagePoint> at) {
  if (drag_inside_) return make_error("Something is being dragged over the window already");
  // The list a file manager offers for the files: one file: URI a line.
  std::string uri_list;
  for (const auto& path : paths) {
    GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    if (!uri) return make_error("Only absolute paths can be dropped: " + path.string());
    uri_list += uri.get();
    uri_list += "\r\n";
  }
  GtkWidget* view = GTK_WIDGET(view_);
  const double page_x = at ? at->x : gtk_widget_get_allocated_width(view) / 2.0;
  const double page_y = at ? at->y : gtk_widget_get_allocated_height(view) / 2.0;
  gint x = 0, y = 0;
  gtk_widget_translate_coordinates(view, GTK_WIDGET(window_), static_cast<gint>(std::lround(page_x)),
                                   static_cast<gint>(std::lround(page_y)), &x, &y);
  // What GTK hands the window for a drop from the desktop: a motion (the data follows, and the files enter),
  // a second motion over the same place, the leave just before the drop, then the drop and its data.
  const auto data = [&] { drag_data_arrived(uri_list); };
  drag_moved(x, y, data);
  drag_moved(x, y, data);
  drag_left();
  drag_dropped(x, y, data);
  return {};
}
#endif

}  // namespace fw::gtk
