#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quellary::recording {

// What a capture thread tells its commands: its start, whether it got its device open and its file made, so
// that a start answers a device that cannot be opened with that failure; its stop, that it is done with its
// file (finalised, or never created), so that the stop converts a complete file rather than one still being
// written, and how the capture failed, if it did, so that the stop can answer that failure instead of a path.
class CaptureFinished {
 public:
  // Called by a start before its capture thread begins, if it will wait to know.
  void await_opening() {
    std::lock_guard lock(mutex_);
    start_waiting_ = true;
  }
  void report_opened() {
    {
      std::lock_guard lock(mutex_);
      if (opening_ == Opening::opening) opening_ = Opening::opened;
    }
    cv_.notify_all();
  }
  // True when the start still waits to know, and so answers the failure itself.
  bool report_open_failure(const std::string& text) {
    {
      std::lock_guard lock(mutex_);
      if (!start_waiting_ || opening_ != Opening::opening) return false;
      opening_ = Opening::failed;
      open_failure_ = text;
    }
    cv_.notify_all();
    return true;
  }
  // The capture's failure to open, if it failed within `patience`; nothing once it opened, or while it still
  // opens. From then on a failure to open goes the capture's own way: its event, and the stop's answer.
  std::optional<std::string> wait_opened(std::chrono::milliseconds patience) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, patience, [&] { return opening_ != Opening::opening || done_; });
    start_waiting_ = false;
    if (opening_ == Opening::failed) return open_failure_;
    return std::nullopt;
  }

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
  enum class Opening { opening, opened, failed };
  std::mutex mutex_;
  std::condition_variable cv_;
  Opening opening_ = Opening::opening;
  bool start_waiting_ = false;
  std::string open_failure_;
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
