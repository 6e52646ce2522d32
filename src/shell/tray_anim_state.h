#pragma once

#include <memory>

#include "framework/guarded.h"

namespace quellary::shell {

struct TrayAnimFlags {
  // The animation is wanted: set by the start command, cleared by the stop command.
  bool running = false;
  // An animation thread exists. Kept under the same lock as `running`, so that a start that comes while the
  // previous thread has not yet seen a stop lets that thread carry on instead of starting a second one.
  bool thread_alive = false;
};

// Whether the tray icon animation runs; shared by the tray commands and the animation thread.
struct TrayAnimState {
  std::shared_ptr<fw::Guarded<TrayAnimFlags>> flags = std::make_shared<fw::Guarded<TrayAnimFlags>>();
};

}  // namespace quellary::shell
