/*
 * Keeps a time that only sleep_for advances, and runs the scheduled actions it reaches; one mutex
 * guards both.
 */
#include "platform/audio/fake/fake_clock.h"

#include <thread>
#include <vector>

namespace quellary::platform::audio::fake {

Clock::time_point FakeClock::now() {
  std::lock_guard lock(mutex_);
  return now_;
}

Clock::duration FakeClock::elapsed() {
  std::lock_guard lock(mutex_);
  return now_ - origin_;
}

void FakeClock::at(duration since_start, std::function<void()> action) {
  std::lock_guard lock(mutex_);
  actions_.emplace(origin_ + since_start, std::move(action));
}

void FakeClock::sleep_for(duration d) {
  std::vector<std::function<void()>> due;
  {
    std::lock_guard lock(mutex_);
    // The whole sleep passes first, so an action reads the end time, not its own.
    now_ += d;
    auto end = actions_.upper_bound(now_);
    for (auto it = actions_.begin(); it != end; ++it) due.push_back(std::move(it->second));
    // Removed before they run, so an action that sleeps cannot start them again.
    actions_.erase(actions_.begin(), end);
  }
  // Outside the lock: an action may read the clock.
  for (auto& action : due) action();
  if (real_pause_ > duration::zero()) std::this_thread::sleep_for(real_pause_);
}

}  // namespace quellary::platform::audio::fake
