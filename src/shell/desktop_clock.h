#pragma once

#include "framework/app.h"
#include "platform/audio/clock.h"

namespace quellary::shell {

// The clock of the splash watchdog and the tray animation. The program runs on the steady clock; a test
// registers this as managed state to drive their sleeps itself.
struct DesktopClock {
  platform::audio::ClockHandle clock;
};

// The registered clock, else the steady clock.
platform::audio::ClockHandle desktop_clock(const fw::AppHandle& app);

}  // namespace quellary::shell
