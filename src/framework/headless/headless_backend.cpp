/*
 * Stands in for a desktop: windows, tray icons, dialogs and events become records in a Recorder,
 * shared with whoever reads the results. HeadlessBackend keeps just the host pointer, the session
 * flag and a task queue of its own, and forwards the rest to the recorder. Two mutexes are at
 * work: the recorder's guards the records, the backend's guards the queue and its two flags. Tasks
 * go in through post() from any thread and run one at a time, in order, on the thread inside
 * run_loop(), until quit() is called.
 */
#include "framework/headless/headless_backend.h"

#include <cstdio>
#include <exception>

namespace fw::headless {

// Returns a copy taken under the lock, so the caller can walk it while the loop thread goes on
// recording.
std::vector<WindowRecord> Recorder::windows() const {
  std::lock_guard lock(mutex_);
  return windows_;
}

// Searches from the newest record backwards, because closed windows stay in the list and a label
// can be used again. The result may be a closed window, so callers that need a live one must check
// `open`.
std::optional<WindowRecord> Recorder::window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
    if (it->config.label == label) return *it;
  }
  return std::nullopt;
}

std::vector<EmittedEvent> Recorder::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<WindowRequestRecord> Recorder::window_requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> Recorder::page_scripts() const {
  std::lock_guard lock(mutex_);
  return scripts_;
}

std::optional<TrayRecord> Recorder::tray_icon(std::string_view id) const {
  std::lock_guard lock(mutex_);
  for (const auto& t : trays_) {
    if (t.id == id) return t;
  }
  return std::nullopt;
}

void Recorder::add_tray_icon(const TrayIconConfig& config) {
  std::lock_guard lock(mutex_);
  trays_.push_back({config.id, {config.icon}});
}

// An image for an id without a record is dropped silently.
void Recorder::add_tray_image(const std::string& id, const RgbaImage& image) {
  std::lock_guard lock(mutex_);
  for (auto& t : trays_) {
    if (t.id == id) t.images.push_back(image);
  }
}

std::vector<DialogRecord> Recorder::dialogs() const {
  std::lock_guard lock(mutex_);
  return dialogs_;
}

void Recorder::queue_dialog_answer(DialogAnswer answer) {
  std::lock_guard lock(mutex_);
  dialog_answers_.push_back(std::move(answer));
}

// Answers leave in the order they were queued. With two queued and three dialogs shown, the third
// is cancelled.
DialogAnswer Recorder::take_dialog_answer() {
  std::lock_guard lock(mutex_);
  if (dialog_answers_.empty()) return DialogAnswer::cancelled();
  auto answer = std::move(dialog_answers_.front());
  dialog_answers_.pop_front();
  return answer;
}

void Recorder::add_dialog(DialogRecord record) {
  std::lock_guard lock(mutex_);
  dialogs_.push_back(std::move(record));
}

void Recorder::add_window(WindowRecord record) {
  std::lock_guard lock(mutex_);
  windows_.push_back(std::move(record));
}

// The request is logged before any window is looked up, so one for an unknown or closed label
// still shows in window_requests(). Only the newest open record with that label then changes.
void Recorder::apply(const std::string& label, WindowRequest request) {
  std::lock_guard lock(mutex_);
  requests_.push_back({label, request});
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
    if (it->config.label != label || !it->open) continue;
    switch (request) {
      case WindowRequest::show:
        it->visible = true;
        break;
      case WindowRequest::hide:
        it->visible = false;
        it->focused = false;
        break;
      case WindowRequest::maximize:
        it->maximized = true;
        break;
      case WindowRequest::unmaximize:
        it->maximized = false;
        break;
      case WindowRequest::set_focus:
        // As on a desktop: a minimised window is not brought back by a focus request.
        if (it->visible && !it->minimized) it->focused = true;
        break;
      // The record is kept, only marked as not open, so a test can still inspect it and later
      // requests pass over it.
      case WindowRequest::close:
        it->open = false;
        it->visible = false;
        break;
      case WindowRequest::minimize:
        it->minimized = true;
        it->focused = false;
        break;
      case WindowRequest::center:
        break;
    }
    // Leaves the search after the first match; the breaks above only leave the switch.
    break;
  }
}

// An empty size clears both minimums together. Nothing is added to the logged requests.
void Recorder::set_min_size(const std::string& label, std::optional<WindowSize> size) {
  std::lock_guard lock(mutex_);
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
    if (it->config.label != label || !it->open) continue;
    it->config.min_width = size ? std::optional(size->width) : std::nullopt;
    it->config.min_height = size ? std::optional(size->height) : std::nullopt;
    break;
  }
}

void Recorder::add_event(EmittedEvent event) {
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(event));
}

void Recorder::set_page_scripts(std::vector<std::string> scripts) {
  std::lock_guard lock(mutex_);
  scripts_ = std::move(scripts);
}

HeadlessBackend::HeadlessBackend(std::shared_ptr<Recorder> recorder, bool desktop_session)
    : recorder_(std::move(recorder)), desktop_session_(desktop_session) {}

Status HeadlessBackend::create_tray_icon(const TrayIconConfig& config) {
  recorder_->add_tray_icon(config);
  return {};
}

void HeadlessBackend::set_tray_icon(const std::string& id, const RgbaImage& image) {
  recorder_->add_tray_image(id, image);
}

// The dialog is recorded before it is answered, and the answer is given on the calling thread
// before this returns.
void HeadlessBackend::show_dialog(const std::string& window_label, DialogRequest request, DialogReply reply) {
  recorder_->add_dialog({window_label, std::move(request)});
  reply.answer(recorder_->take_dialog_answer());
}

Status HeadlessBackend::init(const BackendContext& context) {
  host_ = context.host;
  recorder_->set_page_scripts(context.page_scripts);
  return {};
}

Status HeadlessBackend::create_window(const WindowConfig& config) {
  WindowRecord record;
  record.config = config;
  record.visible = config.visible;
  record.maximized = config.maximized;
  // A window created hidden has no focus, even when its config asks for it.
  record.focused = config.visible && config.focus;
  recorder_->add_window(std::move(record));
  return {};
}

void HeadlessBackend::window_request(const std::string& label, WindowRequest request) {
  recorder_->apply(label, request);
  // Told after the record is closed and the recorder's lock released, so the host can query or
  // call the backend from here without a deadlock and finds the window gone.
  if (request == WindowRequest::close && host_) host_->on_window_destroyed(label);
}

void HeadlessBackend::set_min_size(const std::string& label, std::optional<WindowSize> size) {
  recorder_->set_min_size(label, size);
}

Result<WindowState> HeadlessBackend::window_state(const std::string& label) {
  auto record = recorder_->window(label);
  // The lookup gave a copy, so the state built below is consistent even if a request arrives
  // meanwhile.
  if (!record || !record->open) return make_error("No window labelled " + label);
  // A record has no frame and no screen: the window is its page area, at its configured place (or the
  // origin), on a screen of one physical pixel per logical one.
  const auto& config = record->config;
  WindowState state;
  state.visible = record->visible;
  state.maximized = record->maximized;
  state.minimized = record->minimized;
  state.focused = record->focused;
  state.inner_width = state.outer_width = config.width;
  state.inner_height = state.outer_height = config.height;
  state.inner_x = state.outer_x = config.x.value_or(0);
  state.inner_y = state.outer_y = config.y.value_or(0);
  state.fullscreen = config.fullscreen;
  state.decorated = config.decorations;
  state.resizable = config.resizable;
  state.maximizable = config.maximizable;
  state.minimizable = config.minimizable;
  state.closable = config.closable;
  state.always_on_top = config.always_on_top;
  state.title = config.title;
  state.theme = config.theme;
  return state;
}

void HeadlessBackend::deliver_event(const std::string& label, const std::string& event,
                                    const std::string& payload_json) {
  // Payload text that is not valid JSON throws here, before anything is recorded.
  recorder_->add_event({label, event, Json::parse(payload_json)});
}

void HeadlessBackend::run_loop() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      // The condition is tested before sleeping, so tasks posted before the loop started are run
      // too, and a spurious wake-up does no harm.
      wake_.wait(lock, [this] { return quitting_ || !tasks_.empty(); });
      // Tasks posted after the quit are dropped: a thread that keeps posting (an animation) must not keep the
      // loop alive.
      if (quitting_) break;
      // The task is moved out and the lock released before it runs; otherwise a task that calls
      // post() or quit() would block on the mutex its own thread holds.
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // A task that throws a standard exception is reported and the loop goes on with the next one.
    try {
      task();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "[headless] GUI task failed: %s\n", e.what());
    }
  }
  // Declared outside the locked block so that the dropped tasks are destroyed after the mutex is
  // released. Destroying what they captured may call post(), which takes the same mutex and, with
  // `ended_` set, returns at once.
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
    dropped.swap(tasks_);
  }
}

// Lets a task that is already running finish. The flag is never reset, so a later run_loop() ends
// without running a task.
void HeadlessBackend::quit() {
  {
    std::lock_guard lock(mutex_);
    quitting_ = true;
  }
  wake_.notify_all();
}

// Before the loop starts, tasks are kept for it; after it has ended they are discarded, since
// nothing would run them.
void HeadlessBackend::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (ended_) return;
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

// Runs the host's handler directly on the calling thread, so callers elsewhere must go through
// post(). Before init() there is no host and the call is ignored.
void HeadlessBackend::send_command(CommandCall call, Responder responder) {
  if (host_) host_->on_command(std::move(call), std::move(responder));
}

}  // namespace fw::headless
