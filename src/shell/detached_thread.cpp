/*
 * Runs a body on a thread that nothing can join.
 */
#include "shell/detached_thread.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace quellary::shell {

void spawn_detached(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& e) {
    // std::_Exit need not flush stdio, so both streams are flushed by hand.
    std::fflush(stdout);
    std::fprintf(stderr, "failed to spawn thread: %s\n", e.what());
    std::fflush(stderr);
    std::_Exit(101);
  }
}

}  // namespace quellary::shell
