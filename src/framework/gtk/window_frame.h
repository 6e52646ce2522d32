#pragma once

// What an undecorated window needs from the host besides its page: moving by the page's drag area, resizing
// from its edges, telling the page its new size, and handing dropped files to the page as events.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/backend.h"
#include "framework/result.h"

namespace fw::gtk {

// The page's event for a new size: {"width","height"} in physical pixels.
inline constexpr std::string_view kResizedEvent = "window://resized";
// The page's event for files dragged over the window: enter, over, drop, leave.
inline constexpr std::string_view kDragDropEvent = "window://drag-drop";

// The local paths a text/uri-list names, in its order. Only file: URIs name a path; comments, blank lines and
// other schemes are left out.
std::vector<std::string> paths_from_uri_list(std::string_view uri_list);

// The edge a point of a width × height area is on, counting `border` pixels inward; nullopt inside.
std::optional<GdkWindowEdge> edge_at(double x, double y, int width, int height, int border);

// A move, resize or maximise the host asks of the window manager, with the press that started it.
struct FrameGesture {
  enum class Kind { move, resize, toggle_maximize };
  Kind kind = Kind::move;
  std::string label;
  GdkWindowEdge edge = GDK_WINDOW_EDGE_NORTH_WEST;  // resize only
  guint button = 0;
  int root_x = 0;
  int root_y = 0;
  guint32 time = 0;
};

// Builds with the test hooks only: gestures go to `recorder` instead of the window manager (there is none
// under a bare X server). An empty recorder brings back the real requests. GUI thread.
void record_frame_gestures(std::function<void(const FrameGesture&)> recorder);

// Attached to one window and its view for the window's lifetime; cuts its signal handlers when it goes.
class WindowFrame {
 public:
  using Emit = std::function<void(std::string_view event, const std::string& payload_json)>;

  // `page_key` is the one the page scripts of the view's top frame hold: a drag-area request without it came
  // from another frame and is ignored.
  WindowFrame(std::string label, GtkWindow* window, WebKitWebView* view, WebKitUserContentManager* content,
              std::string page_key, Emit emit);
  ~WindowFrame();
  WindowFrame(const WindowFrame&) = delete;
  WindowFrame& operator=(const WindowFrame&) = delete;

#ifdef QUELLARY_TEST_HOOKS
  // A drop of `paths` at `at` in the page (absent: its middle), through the steps of a drop from the desktop:
  // the page hears the same enter, over and drop events. Refused while a real drag is over the window.
  Status deliver_drop(const std::vector<std::filesystem::path>& paths, std::optional<PagePoint> at);
#endif

 private:
  struct EventFree {
    void operator()(GdkEvent* event) const { gdk_event_free(event); }
  };

  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data);
  static gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer data);
  static gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer data);
  static gboolean on_leave(GtkWidget*, GdkEventCrossing* event, gpointer data);
  static void on_size_allocate(GtkWidget*, GdkRectangle* area, gpointer data);
  static gboolean on_frame_message(WebKitUserContentManager*, JSCValue* message,
                                   WebKitScriptMessageReply* reply, gpointer data);
  static gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time,
                                 gpointer data);
  static void on_drag_leave(GtkWidget*, GdkDragContext* context, guint time, gpointer data);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time,
                               gpointer data);
  static void on_drag_data_received(GtkWidget*, GdkDragContext* context, gint x, gint y,
                                    GtkSelectionData* selection, guint info, guint time, gpointer data);
  static gboolean on_leave_settled(gpointer data);

  bool may_resize() const;
  std::optional<GdkWindowEdge> edge_under(double x, double y) const;
  void show_edge(std::optional<GdkWindowEdge> edge);
  void frame_request(std::string_view what);
  void perform(const FrameGesture& gesture);
  void note_position(gint x, gint y);
  void emit_drag(const std::string& payload_json);
  void end_drag();

  // What the dragged data settled: a drop was answered (`finished`), with files in it (`success`).
  struct DataOutcome {
    bool finished = false;
    bool success = false;
  };
  void drag_moved(gint x, gint y, const std::function<void()>& request_data);
  void drag_left();
  void drag_dropped(gint x, gint y, const std::function<void()>& request_data);
  DataOutcome drag_data_arrived(std::string_view uri_list);

  std::string label_;
  GtkWindow* window_;
  WebKitWebView* view_;
  WebKitUserContentManager* content_;
  std::string page_key_;
  Emit emit_;

  // The last primary press the view saw, while its button is still down.
  std::unique_ptr<GdkEvent, EventFree> press_;
  bool cursor_on_edge_ = false;
  GdkCursor* page_cursor_ = nullptr;  // owned reference: the view's cursor from before the edge's
  int last_width_ = -1;
  int last_height_ = -1;

  // Files being dragged over the window.
  bool drag_inside_ = false;
  bool drag_entered_ = false;
  bool dropping_ = false;
  double drag_x_ = 0;
  double drag_y_ = 0;
  guint leave_source_ = 0;
};

}  // namespace fw::gtk
