#include "framework/headless/headless_backend.h"

#include <cstdio>
#include <exception>

namespace fw::headless {

std::vector<WindowRecord> Recorder::windows() const {
  std::lock_guard lock(mutex_);
  return windows_;
}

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

void Recorder::add_tray_image(const std::string& id, const RgbaImage& image) {
  std::lock_guard lock(mutex_);
  for (auto& t : trays_) {
    if (t.id == id) t.images.push_back(image);
  }
}

void Recorder::add_window(WindowRecord record) {
  std::lock_guard lock(mutex_);
  windows_.push_back(std::move(record));
}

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
        if (it->visible) it->focused = true;
        break;
      case WindowRequest::close:
        it->open = false;
        it->visible = false;
        break;
      case WindowRequest::minimize:
      case WindowRequest::center:
        break;
    }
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
  record.focused = config.visible && config.focus;
  recorder_->add_window(std::move(record));
  return {};
}

void HeadlessBackend::window_request(const std::string& label, WindowRequest request) {
  recorder_->apply(label, request);
  if (request == WindowRequest::close && host_) host_->on_window_destroyed(label);
}

Result<WindowState> HeadlessBackend::window_state(const std::string& label) {
  auto record = recorder_->window(label);
  if (!record || !record->open) return make_error("No window labelled " + label);
  WindowState state;
  state.visible = record->visible;
  state.maximized = record->maximized;
  state.focused = record->focused;
  state.inner_width = record->config.width;
  state.inner_height = record->config.height;
  return state;
}

void HeadlessBackend::deliver_event(const std::string& label, const std::string& event,
                                    const std::string& payload_json) {
  recorder_->add_event({label, event, Json::parse(payload_json)});
}

void HeadlessBackend::run_loop() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return quitting_ || !tasks_.empty(); });
      // Tasks posted after the quit are dropped: a thread that keeps posting (an animation) must not keep the
      // loop alive.
      if (quitting_) break;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    try {
      task();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "[headless] GUI task failed: %s\n", e.what());
    }
  }
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
    dropped.swap(tasks_);
  }
}

void HeadlessBackend::quit() {
  {
    std::lock_guard lock(mutex_);
    quitting_ = true;
  }
  wake_.notify_all();
}

void HeadlessBackend::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (ended_) return;
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void HeadlessBackend::send_command(CommandCall call, Responder responder) {
  if (host_) host_->on_command(std::move(call), std::move(responder));
}

}  // namespace fw::headless
