#pragma once

#include <chrono>
#include <memory>

namespace quellary::platform::audio {

// The monotonic time and the sleeps of the capture loops, so that their timing rules can run on a clock the
// tests drive.
class Clock {
 public:
  using duration = std::chrono::steady_clock::duration;
  using time_point = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  virtual time_point now() = 0;
  virtual void sleep_for(duration d) = 0;
};

class SteadyClock final : public Clock {
 public:
  time_point now() override { return std::chrono::steady_clock::now(); }
  void sleep_for(duration d) override;
};

using ClockHandle = std::shared_ptr<Clock>;

}  // namespace quellary::platform::audio
