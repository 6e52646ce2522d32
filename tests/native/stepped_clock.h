#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/audio/clock.h"

namespace quellary::testing {

// A clock whose sleeps wait until the test lets one go: each step() ends one sleep, in the order they began.
// The test can wait until a thread has reached a sleep, so that every turn of a timed loop is taken in lock
// step with the test, without waiting for real time. release_all() lets every sleep, now and later, go.
class SteppedClock final : public platform::audio::Clock {
 public:
  time_point now() override {
    std::lock_guard lock(mutex_);
    return start_ + slept_;
  }

  void sleep_for(duration d) override {
    std::unique_lock lock(mutex_);
    const std::size_t ticket = requested_.size();
    requested_.push_back(d);
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_ || granted_ > ticket; });
    slept_ += d;
  }

  // Waits until `count` sleeps have begun; false if that does not happen within a generous minute.
  bool wait_for_sleeps(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return requested_.size() >= count; });
  }

  void step() {
    std::lock_guard lock(mutex_);
    ++granted_;
    changed_.notify_all();
  }

  void release_all() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

  std::vector<duration> sleeps() {
    std::lock_guard lock(mutex_);
    return requested_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<duration> requested_;
  std::size_t granted_ = 0;
  bool released_ = false;
  duration slept_{};
  const time_point start_ = time_point{} + std::chrono::hours(1);
};

}  // namespace quellary::testing
