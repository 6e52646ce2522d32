#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "framework/backend.h"
#include "framework/command.h"
#include "framework/dialogs.h"
#include "framework/json.h"
#include "framework/manifest.h"
#include "framework/result.h"
#include "framework/scope/picked_paths.h"
#include "framework/tray.h"
#include "framework/window.h"

namespace fw {

class AppCore;
class Plugin;

// Values the application registers once per type and hands to command bodies.
class StateRegistry {
 public:
  template <class T>
  bool manage(T value) {
    return entries_.try_emplace(std::type_index(typeid(T)), std::make_shared<T>(std::move(value))).second;
  }

  template <class T>
  T* get() const {
    auto it = entries_.find(std::type_index(typeid(T)));
    return it == entries_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> entries_;
};

// A window by its label. Requests go to the GUI thread; a request for a window that is gone is dropped.
class WindowHandle {
 public:
  WindowHandle(std::shared_ptr<AppCore> core, std::string label);

  const std::string& label() const { return label_; }
  void request(WindowRequest request) const;
  void show() const { request(WindowRequest::show); }
  void hide() const { request(WindowRequest::hide); }
  void maximize() const { request(WindowRequest::maximize); }
  void unmaximize() const { request(WindowRequest::unmaximize); }
  void set_focus() const { request(WindowRequest::set_focus); }
  void close() const { request(WindowRequest::close); }
  // Posted to the GUI thread like a request; nullopt lifts the minimum.
  void set_min_size(std::optional<WindowSize> size) const;
  // Asked of the GUI thread; from another thread the caller waits for the answer.
  Result<WindowState> state() const;
  Result<bool> is_visible() const;

 private:
  std::shared_ptr<AppCore> core_;
  std::string label_;
};

// The notification-area icon under its id. Its image may be set from any thread; the change is carried out on
// the GUI thread, and a change the system refuses is dropped.
class TrayHandle {
 public:
  TrayHandle(std::shared_ptr<AppCore> core, std::string id);

  const std::string& id() const { return id_; }
  void set_icon(RgbaImage image) const;

 private:
  std::shared_ptr<AppCore> core_;
  std::string id_;
};

// A cheap, copyable, thread-safe handle to the running application.
class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<AppCore> core);

  // Sends an event to every window. Safe from any thread; the outcome is not reported.
  void emit(std::string_view event, const Json& payload) const;
  // Sends an event to one window's page only; dropped when no such window exists.
  void emit_to(std::string_view window_label, std::string_view event, const Json& payload) const;

  // What the user chose in the program's open and save dialogs, which stays reachable while it runs.
  scope::PickedPaths& picked_paths() const;
  // Shows a dialog over a window, from any thread, without waiting: `reply` is answered when the user closes
  // it.
  void show_dialog(std::string window_label, DialogRequest request, DialogReply reply) const;

  // The test build's hook (see Backend::drop_paths), from any thread; `done` is answered on the GUI thread.
  void drop_paths(std::string window_label, std::vector<std::filesystem::path> paths,
                  std::optional<PagePoint> at, std::function<void(Status)> done) const;

  std::optional<WindowHandle> get_window(std::string_view label) const;
  std::vector<std::string> window_labels() const;
  // Creates a window at run time. On the GUI thread it is created at once; from another thread it is posted.
  Status create_window(const WindowConfig& config) const;

  // Builds a tray icon. On the GUI thread it is built at once; from another thread it is posted.
  Status create_tray_icon(const TrayIconConfig& config) const;
  // Nothing when no icon with that id was built.
  std::optional<TrayHandle> tray_by_id(std::string_view id) const;

  // Whether this application shares the user's desktop session with other programs (see Backend).
  bool desktop_session() const;
  // A registered plugin by name, or nullptr.
  Plugin* plugin(std::string_view name) const;

  template <class T>
  T* state() const {
    return registry().get<T>();
  }

  const AppManifest& manifest() const;
  // The folder of the program's executable, where a packaged build keeps its resources.
  const std::filesystem::path& resource_dir() const;
  // The framework's own data folder for this application (web storage lives below it).
  const std::filesystem::path& app_data_dir() const;

  void run_on_gui(std::function<void()> task) const;
  void spawn_task(std::function<void()> task) const;
  // Ends the event loop; run() then returns `code`.
  void exit(int code) const;

 private:
  const StateRegistry& registry() const;
  std::shared_ptr<AppCore> core_;
};

// A call together with its responder and the application it reached.
struct Invoke {
  CommandCall call;
  Responder responder;
  AppHandle app;
};

// The program's handler of every call that is not a `plugin:` call. It returns false when it does not know
// the name; it then must not answer, and the framework rejects the call as not found. It runs on the serial
// command thread, one call at a time in arrival order.
using CommandHandler = std::function<bool(Invoke&)>;

using SetupHook = std::function<Status(const AppHandle&)>;
using ReadyObserver = std::function<void(const AppHandle&)>;

struct RunOptions {
  // Where the framework keeps its own data (web storage). Empty: the XDG data folder + the identifier.
  std::filesystem::path app_data_dir;
  std::size_t worker_threads = 4;
  // Finds and connects the secret store while the first page loads, rather than at the page's first secret
  // command: the program's page reads its session from it before it first renders.
  bool prepare_secret_store = false;
};

class Builder {
 public:
  explicit Builder(BackendFactory backend);
  Builder(Builder&&) noexcept;
  Builder& operator=(Builder&&) noexcept;
  ~Builder();

  Builder& plugin(std::unique_ptr<Plugin> plugin);
  template <class T>
  Builder& manage(T value) {
    states_.manage<T>(std::move(value));
    return *this;
  }
  Builder& setup(SetupHook hook);
  Builder& invoke_handler(CommandHandler handler);
  // Called on the GUI thread once the setup hook has run, before the first event.
  Builder& on_ready(ReadyObserver observer);
  Builder& options(RunOptions options);

  std::vector<std::string> plugin_names() const;

  // Builds the application from the manifest: creates the configured windows, sets up the plugins, calls the
  // setup hook and runs the event loop on the calling thread. Returns the exit code (0 unless exit() asked
  // for another) or the error that stopped the application.
  Result<int> run(AppManifest manifest) &&;

 private:
  BackendFactory backend_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  StateRegistry states_;
  SetupHook setup_;
  CommandHandler handler_;
  ReadyObserver ready_;
  RunOptions options_;
};

}  // namespace fw
