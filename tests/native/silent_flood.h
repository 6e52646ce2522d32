#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "platform/os/linux/unique_fd.h"

namespace quellary::testing {

// Another program of the user's that connects to a Unix socket again and again, from threads of its own, and
// holds each connection without a word: far more connections than a listener has room for. Stops when it
// goes.
class SilentFlood {
 public:
  SilentFlood(std::filesystem::path socket, int threads) : socket_(std::move(socket)) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this](std::stop_token stop) { run(stop); });
  }

 private:
  void run(std::stop_token stop) const {
    using namespace std::chrono_literals;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
    std::deque<platform::UniqueFd> held;
    while (!stop.stop_requested()) {
      platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
      if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        std::this_thread::sleep_for(100us);  // the queue is full until the listener takes some
        continue;
      }
      held.push_back(std::move(fd));
      // The oldest have long been dropped by the listener, or are still held there: either way enough remain.
      if (held.size() > 64) held.pop_front();
    }
  }

  std::filesystem::path socket_;
  std::vector<std::jthread> threads_;
};

}  // namespace quellary::testing
