#pragma once

#include <memory>

#include "framework/guarded.h"

namespace quellary::shell {

// Whether the tray icon animation runs; shared by the tray commands and the animation thread.
struct TrayAnimState {
  std::shared_ptr<fw::Guarded<bool>> running = std::make_shared<fw::Guarded<bool>>(false);
};

}  // namespace quellary::shell
