#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/backend.h"
#include "framework/gtk/command_bridge.h"
#include "framework/gtk/page_setup.h"
#include "framework/result.h"
#include "framework/window.h"

namespace fw::gtk {

// The open windows by label: each a GtkWindow holding one web view on the shared web context. GUI thread
// only.
class WindowSet {
 public:
  struct Environment {
    WebKitWebContext* context = nullptr;
    const PageSetup* pages = nullptr;
    CommandBridge* bridge = nullptr;
    bool developer_build = false;  // console to standard output, inspector
    // Called once a window has left the set, whatever destroyed it.
    std::function<void(const std::string& label)> on_destroyed;
  };

  explicit WindowSet(Environment environment);
  // Destroys the windows still open without reporting them: the owner is going away.
  ~WindowSet();
  WindowSet(const WindowSet&) = delete;
  WindowSet& operator=(const WindowSet&) = delete;

  // `automated`: the view is built for WebDriver (a construct-time property of the view).
  Status create(const WindowConfig& config, bool automated);
  // A label that is gone is ignored.
  void request(const std::string& label, WindowRequest request);
  void set_min_size(const std::string& label, std::optional<WindowSize> size);
  WebKitWebView* view(const std::string& label) const;
#ifdef QUELLARY_TEST_HOOKS
  // See WindowFrame::deliver_drop.
  Status drop_paths(const std::string& label, const std::vector<std::filesystem::path>& paths,
                    std::optional<PagePoint> at);
#endif
  Result<WindowState> state(const std::string& label) const;
  bool empty() const { return windows_.empty(); }
  // Destroys every window, reporting each.
  void destroy_all();

 private:
  struct Window;

  static void on_window_destroyed(GtkWidget* widget, gpointer data);
  static void on_view_close(WebKitWebView* view, gpointer data);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer data);
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                        gpointer data);
  void release(Window& window);

  Environment env_;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
};

}  // namespace fw::gtk
