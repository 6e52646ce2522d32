#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/backend.h"
#include "framework/json.h"

namespace fw::headless {

struct WindowRecord {
  WindowConfig config;
  bool visible = false;
  bool maximized = false;
  bool focused = false;
  bool minimized = false;
  bool open = true;
};

struct EmittedEvent {
  std::string window_label;
  std::string event;
  Json payload;
};

// A tray icon and every image it showed, the one it was built with first.
struct TrayRecord {
  std::string id;
  std::vector<RgbaImage> images;
};

struct WindowRequestRecord {
  std::string label;
  WindowRequest request;
};

// A dialog that the application asked for, over the window it named.
struct DialogRecord {
  std::string window_label;
  DialogRequest request;
};

// What the headless backend saw, shared with the test that reads it. Thread-safe.
class Recorder {
 public:
  std::vector<WindowRecord> windows() const;
  std::optional<WindowRecord> window(std::string_view label) const;
  std::vector<EmittedEvent> events() const;
  std::vector<WindowRequestRecord> window_requests() const;
  std::vector<std::string> page_scripts() const;
  std::optional<TrayRecord> tray_icon(std::string_view id) const;
  std::vector<DialogRecord> dialogs() const;

  void add_window(WindowRecord record);
  void apply(const std::string& label, WindowRequest request);
  // Kept in the window's config, as if it had been created with that minimum.
  void set_min_size(const std::string& label, std::optional<WindowSize> size);
  void add_event(EmittedEvent event);
  void set_page_scripts(std::vector<std::string> scripts);
  void add_tray_icon(const TrayIconConfig& config);
  void add_tray_image(const std::string& id, const RgbaImage& image);
  // How the next dialogs are answered, in order, as if a user had closed them so. A dialog with no answer
  // left is cancelled.
  void queue_dialog_answer(DialogAnswer answer);
  DialogAnswer take_dialog_answer();
  void add_dialog(DialogRecord record);

 private:
  mutable std::mutex mutex_;
  std::vector<WindowRecord> windows_;
  std::vector<EmittedEvent> events_;
  std::vector<WindowRequestRecord> requests_;
  std::vector<std::string> scripts_;
  std::vector<TrayRecord> trays_;
  std::vector<DialogRecord> dialogs_;
  std::deque<DialogAnswer> dialog_answers_;
};

// A backend without a GUI: windows are records, events and window requests are recorded, and the "GUI thread"
// is whichever thread calls run_loop().
class HeadlessBackend final : public Backend {
 public:
  // `desktop_session`: the application acts as if it ran in the user's session (single instance, link
  // registration); only for tests that point the runtime and data folders at temporary ones.
  explicit HeadlessBackend(std::shared_ptr<Recorder> recorder, bool desktop_session = false);

  Status init(const BackendContext& context) override;
  Status create_window(const WindowConfig& config) override;
  void window_request(const std::string& label, WindowRequest request) override;
  void set_min_size(const std::string& label, std::optional<WindowSize> size) override;
  Result<WindowState> window_state(const std::string& label) override;
  void deliver_event(const std::string& label, const std::string& event,
                     const std::string& payload_json) override;
  void run_loop() override;
  void quit() override;
  void post(std::function<void()> task) override;
  Status create_tray_icon(const TrayIconConfig& config) override;
  void set_tray_icon(const std::string& id, const RgbaImage& image) override;
  // Recorded and answered at once from the recorder's queue of answers.
  void show_dialog(const std::string& window_label, DialogRequest request, DialogReply reply) override;
  bool desktop_session() const override { return desktop_session_; }

  // What a page's call looks like when it reaches the framework (GUI thread only).
  void send_command(CommandCall call, Responder responder);

 private:
  std::shared_ptr<Recorder> recorder_;
  BackendHost* host_ = nullptr;
  bool desktop_session_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool quitting_ = false;
  bool ended_ = false;
};

}  // namespace fw::headless
