#pragma once

#include <functional>
#include <map>
#include <mutex>

#include "platform/audio/clock.h"

namespace quellary::platform::audio::fake {

// A clock that moves only when a sleep asks it to. Actions scheduled at a point of its time run on the
// sleeping thread once the clock has passed that point, in time order, so a test can pause, stop or unplug at
// an exact moment of a capture loop without waiting for real seconds.
class FakeClock final : public Clock {
 public:
  // `real_pause`: how long each sleep also waits for real, so that threads running on this clock give way to
  // the others (commands against running capture threads); zero for loops run on the test's own thread.
  explicit FakeClock(duration real_pause = duration::zero()) : real_pause_(real_pause) {}

  time_point now() override;
  void sleep_for(duration d) override;

  // Time since the clock was made.
  duration elapsed();
  // Runs `action` once the clock has reached `since_start`.
  void at(duration since_start, std::function<void()> action);

 private:
  std::mutex mutex_;
  time_point now_ = time_point{} + std::chrono::hours(1);
  const time_point origin_ = now_;
  std::multimap<time_point, std::function<void()>> actions_;
  duration real_pause_;
};

}  // namespace quellary::platform::audio::fake
