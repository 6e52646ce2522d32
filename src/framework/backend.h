#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/command.h"
#include "framework/dialogs.h"
#include "framework/manifest.h"
#include "framework/result.h"
#include "framework/tray.h"
#include "framework/window.h"

namespace fw {

// What a backend reports to the framework core. Called on the GUI thread.
class BackendHost {
 public:
  virtual ~BackendHost() = default;
  // A page sent a command. The backend builds the responder so that the answer reaches that page.
  virtual void on_command(CommandCall call, Responder responder) = 0;
  // A window is gone (closed by the user, by a request, or by the toolkit).
  virtual void on_window_destroyed(const std::string& label) = 0;
};

// A point of a window's page, from its top left corner, in the page's pixels.
struct PagePoint {
  double x = 0;
  double y = 0;
};

struct BackendContext {
  const AppManifest* manifest = nullptr;    // lives as long as the backend
  BackendHost* host = nullptr;              // lives as long as the backend
  std::vector<std::string> page_scripts;    // added to every page before its own scripts
  std::filesystem::path data_dir;           // where web storage (local storage, IndexedDB) is kept
  std::filesystem::path resource_dir = {};  // the executable's folder ("$RESOURCE" in scope patterns)
};

// What the framework core needs of a GUI toolkit. Every method but post() is called on the GUI thread, the
// thread that calls run_loop().
class Backend {
 public:
  virtual ~Backend() = default;

  // Prepares the toolkit on the thread that will run the loop.
  virtual Status init(const BackendContext& context) = 0;
  virtual Status create_window(const WindowConfig& config) = 0;
  virtual void window_request(const std::string& label, WindowRequest request) = 0;
  // The smallest page area the user can give a window; nullopt lifts the limit. A label that is gone is
  // ignored.
  virtual void set_min_size(const std::string& label, std::optional<WindowSize> size) = 0;
  // What the toolkit says of a window now (visible, maximised, size); the window commands and the splash
  // watchdog ask it.
  virtual Result<WindowState> window_state(const std::string& label) {
    return make_error("No window labelled " + label);
  }
  // Hands an event to the page of one window: `payload_json` is JSON text that the page receives as data.
  virtual void deliver_event(const std::string& label, const std::string& event,
                             const std::string& payload_json) = 0;

  // Runs the event loop until quit(); it also ends when the last window is gone.
  virtual void run_loop() = 0;
  virtual void quit() = 0;

  // Runs `task` on the GUI thread, in the order posted. Safe from any thread, also before and after the loop.
  virtual void post(std::function<void()> task) = 0;

  // The notification-area icon. A desktop without a tray host is a normal case: the icon is then simply not
  // seen, and building it still succeeds.
  virtual Status create_tray_icon(const TrayIconConfig& config) {
    (void)config;
    return make_error("This backend has no notification area");
  }
  virtual void set_tray_icon(const std::string& id, const RgbaImage& image) {
    (void)id;
    (void)image;
  }

  // Shows a dialog over window `window_label` (on its own when that window is gone) and returns at once; the
  // toolkit's response answers `reply` later, on the GUI thread.
  virtual void show_dialog(const std::string& window_label, DialogRequest request, DialogReply reply) {
    (void)window_label;
    (void)request;
    reply.fail("This backend shows no dialogs");
  }

  // The test build's hook: a drop of local files on window `window_label`, delivered to its page by the same
  // steps as a drop from the desktop (the files enter, move over `at`, and are dropped there; absent: the
  // middle of the page). A backend that cannot, and every backend of a release build, refuses it.
  virtual Status drop_paths(const std::string& window_label, const std::vector<std::filesystem::path>& paths,
                            std::optional<PagePoint> at) {
    (void)window_label;
    (void)paths;
    (void)at;
    return make_error("This build delivers no drops of its own");
  }

  // Whether the program runs in the user's desktop session, where its instances meet and its link scheme is
  // registered. A test backend runs in isolation unless told otherwise.
  virtual bool desktop_session() const { return false; }
};

using BackendFactory = std::function<std::unique_ptr<Backend>()>;

}  // namespace fw
