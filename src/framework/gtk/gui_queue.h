#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace fw::gtk {

// Tasks for the GUI thread, posted from any thread and started in the order posted, one per main-loop
// dispatch so that input and drawing interleave with a long queue. The loop that runs them is the default
// GLib main context; tasks posted before that loop runs wait for it.
class GuiQueue : public std::enable_shared_from_this<GuiQueue> {
 public:
  struct Passkey {
    explicit Passkey() = default;
  };
  static std::shared_ptr<GuiQueue> create() { return std::make_shared<GuiQueue>(Passkey{}); }
  explicit GuiQueue(Passkey) {}

  void post(std::function<void()> task);
  // Drops the waiting tasks; later posts are dropped too. Call on the GUI thread.
  void close();

 private:
  // Runs the oldest task; true while more are waiting.
  bool run_one();

  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool scheduled_ = false;
  bool closed_ = false;
};

}  // namespace fw::gtk
