/*
 * Makes a new SteadyClock on each call when no DesktopClock is registered or the registered one
 * holds no clock.
 */
#include "shell/desktop_clock.h"

#include <memory>

namespace quellary::shell {

platform::audio::ClockHandle desktop_clock(const fw::AppHandle& app) {
  if (const auto* registered = app.state<DesktopClock>(); registered && registered->clock) {
    return registered->clock;
  }
  return std::make_shared<platform::audio::SteadyClock>();
}

}  // namespace quellary::shell
