#pragma once

#include <functional>

namespace quellary::shell {

// Starts `body` on a detached thread. A thread that cannot be started is fatal: the process ends with status
// 101 and "failed to spawn thread" and the system's error on standard error. `body` must catch everything.
void spawn_detached(std::function<void()> body);

}  // namespace quellary::shell
