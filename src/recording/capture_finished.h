#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quellary::recording {

// What a capture thread tells its stop command: that it is done with its file (finalised, or never created),
// so that the stop converts a complete file rather than one still being written, and how the capture failed,
// if it did, so that the stop can answer that failure instead of a path.
class CaptureFinished {
 public:
  // Keeps the first failure: later ones follow from it (a full disk fails every write after the first).
  void report_failure(std::string text) {
    std::lock_guard lock(mutex_);
    if (!failure_) failure_ = std::move(text);
  }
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
  std::optional<std::string> failure() {
    std::lock_guard lock(mutex_);
    return failure_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::optional<std::string> failure_;
};

using CaptureFinishedHandle = std::shared_ptr<CaptureFinished>;

inline void report_capture_failure(const CaptureFinishedHandle& finished, std::string text) {
  if (finished) finished->report_failure(std::move(text));
}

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
