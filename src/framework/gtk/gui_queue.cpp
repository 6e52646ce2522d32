#include "framework/gtk/gui_queue.h"

#include <glib.h>

#include <cstdio>
#include <exception>

namespace fw::gtk {
namespace {

using QueueRef = std::shared_ptr<GuiQueue>;

void run_guarded(const std::function<void()>& task) {
  try {
    task();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[gtk] a task on the GUI thread failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "[gtk] a task on the GUI thread failed\n");
  }
}

}  // namespace

void GuiQueue::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;  // the dropped task is destroyed outside the lock: its responder may post again
    tasks_.push_back(std::move(task));
    if (scheduled_) return;
    scheduled_ = true;
  }
  // One idle source drains the queue. It may recurse, so that a task that spins a nested loop (a modal
  // dialog) does not hold back the tasks behind it.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_can_recurse(source, TRUE);
  auto ref = std::make_unique<QueueRef>(shared_from_this());
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        return (*static_cast<QueueRef*>(data))->run_one() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      },
      ref.release(), [](gpointer data) { std::unique_ptr<QueueRef>(static_cast<QueueRef*>(data)).reset(); });
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

bool GuiQueue::run_one() {
  std::function<void()> task;
  {
    std::lock_guard lock(mutex_);
    if (tasks_.empty()) {
      scheduled_ = false;
      return false;
    }
    task = std::move(tasks_.front());
    tasks_.pop_front();
  }
  run_guarded(task);
  std::lock_guard lock(mutex_);
  if (!tasks_.empty()) return true;
  scheduled_ = false;
  return false;
}

void GuiQueue::close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(tasks_);
  }
}

}  // namespace fw::gtk
