#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace quellary::recording {

// Raised once by a capture thread when it is done with its file (finalised, or never created), so that the
// stop command converts a complete file rather than one still being written.
class CaptureFinished {
 public:
  void signal() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
  }
  // True when the signal came within `patience`.
  bool wait_for(std::chrono::milliseconds patience) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, patience, [&] { return done_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
};

using CaptureFinishedHandle = std::shared_ptr<CaptureFinished>;

// Signals on every way out of a thread body.
class SignalOnExit {
 public:
  explicit SignalOnExit(CaptureFinishedHandle finished) : finished_(std::move(finished)) {}
  ~SignalOnExit() {
    if (finished_) finished_->signal();
  }
  SignalOnExit(const SignalOnExit&) = delete;
  SignalOnExit& operator=(const SignalOnExit&) = delete;

 private:
  CaptureFinishedHandle finished_;
};

}  // namespace quellary::recording
