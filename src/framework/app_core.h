#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/app.h"
#include "framework/backend.h"
#include "framework/executors.h"
#include "framework/plugin.h"
#include "framework/secrets/secret_commands.h"

namespace fw {

// The running application behind every AppHandle: it owns the backend, the registrations of the builder and
// the two executors, and routes every command call.
class AppCore final : public BackendHost, public std::enable_shared_from_this<AppCore> {
 public:
  AppCore(std::unique_ptr<Backend> backend, std::vector<std::unique_ptr<Plugin>> plugins,
          StateRegistry states, CommandHandler handler, AppManifest manifest, RunOptions options);
  ~AppCore() override;

  void on_command(CommandCall call, Responder responder) override;
  void on_window_destroyed(const std::string& label) override;

  Backend& backend() { return *backend_; }
  const AppManifest& manifest() const { return manifest_; }
  const StateRegistry& states() const { return states_; }
  const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }
  const std::filesystem::path& resource_dir() const { return resource_dir_; }
  const std::filesystem::path& app_data_dir() const { return app_data_dir_; }

  bool on_gui_thread() const { return std::this_thread::get_id() == gui_thread_; }
  void mark_gui_thread() { gui_thread_ = std::this_thread::get_id(); }

  void post_to_gui(std::function<void()> task);
  void spawn_task(std::function<void()> task) { workers_.post(std::move(task)); }
  void emit(std::string_view event, const Json& payload);
  void emit_to(std::string_view window_label, std::string_view event, const Json& payload);
  scope::PickedPaths& picked_paths() { return picked_paths_; }
  Status create_window(const WindowConfig& config);
  void window_request(const std::string& label, WindowRequest request);
  Result<WindowState> window_state(const std::string& label);
  std::vector<std::string> window_labels() const;
  bool has_window(std::string_view label) const;
  Status create_tray_icon(const TrayIconConfig& config);
  bool has_tray_icon(std::string_view id) const;
  void set_tray_icon(const std::string& id, RgbaImage image);

  void prepare_secret_store() { secrets_.prepare(); }
  void request_exit(int code);
  int exit_code() const { return exit_code_.load(); }
  // Stops the executors; called on the GUI thread once the loop has ended.
  void shutdown();

 private:
  void route_plugin_call(CommandCall call, Responder responder);

  std::unique_ptr<Backend> backend_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  // The framework's own command groups, reached like plugins but not registered by the application.
  std::vector<std::unique_ptr<Plugin>> core_plugins_;
  StateRegistry states_;
  CommandHandler handler_;
  AppManifest manifest_;
  std::filesystem::path resource_dir_;
  std::filesystem::path app_data_dir_;
  std::thread::id gui_thread_;
  std::atomic<int> exit_code_{0};
  scope::PickedPaths picked_paths_;

  mutable std::mutex windows_mutex_;
  std::set<std::string, std::less<>> windows_;
  std::set<std::string, std::less<>> tray_icons_;  // guarded by windows_mutex_

  WorkerPool commands_{"commands", 1};
  WorkerPool workers_;
  // The page's secret commands, on a thread of their own.
  secrets::SecretCommands secrets_;
};

}  // namespace fw
