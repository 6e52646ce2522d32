#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace quellary::platform {

// How a thread that was started and joined ended.
enum class ThreadEnd { returned, failed_to_start, ended_abnormally };

struct JoinedThread {
  ThreadEnd end = ThreadEnd::returned;
  std::string start_error;       // the system's text when it could not be started
  std::exception_ptr exception;  // what it ended with when it ended abnormally
};

// Runs `body` on a new thread with the given stack size and name, and waits for it to end. An exception that
// escapes `body` is caught on that thread and reported as an abnormal end.
JoinedThread run_joined_thread(const std::string& name, std::size_t stack_size,
                               const std::function<void()>& body);

}  // namespace quellary::platform
