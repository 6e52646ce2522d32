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
  // Runs `work` on the GUI thread once the first window's page has loaded (or failed, or gone) and the loop
  // has nothing more urgent to do; waiting for no page if that has happened or no window was ever made.
  // Set-up that can wait (the tray) thus stays off the loop while the first page loads, whose requests that
  // loop answers.
  void after_first_load(std::function<void()> work);

 private:
  struct Window;

  static void on_window_destroyed(GtkWidget* widget, gpointer data);
  static void on_view_close(WebKitWebView* view, gpointer data);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer data);
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                        gpointer data);
  static void on_first_map(GtkWidget* frame, gpointer data);
  static void on_first_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
  static gboolean run_after_first_load(gpointer data);
  void release(Window& window);
  // The first window's page has loaded, or never will: what waited for it is queued for the idle loop.
  void first_load_settled(const std::string& label);

  Environment env_;
  std::optional<std::string> first_label_;  // until its page has settled
  bool first_made_ = false;
  std::vector<std::function<void()>> after_first_load_;
  guint after_first_load_source_ = 0;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
};

}  // namespace fw::gtk
