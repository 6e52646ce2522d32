/*
 * Runs a callable on a new thread with a chosen stack size, waits for it, and reports a failed
 * start, an escaped exception or a normal end.
 */
#include <pthread.h>

#include <cstring>

#include "platform/os/os_error.h"
#include "platform/os/thread.h"

namespace quellary::platform {
namespace {

struct ThreadStart {
  std::string name;
  const std::function<void()>* body;
  std::exception_ptr exception;
};

void* thread_main(void* raw) {
  auto* start = static_cast<ThreadStart*>(raw);
  // Linux limits thread names to 15 bytes.
  pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
  try {
    (*start->body)();
  } catch (...) {
    // Kept for the caller, since an exception that left this function would terminate the process.
    start->exception = std::current_exception();
  }
  return nullptr;
}

}  // namespace

JoinedThread run_joined_thread(const std::string& name, std::size_t stack_size,
                               const std::function<void()>& body) {
  // Lives in this stack frame while the thread uses it, so the join must come before any return
  // once the thread runs.
  ThreadStart start{name, &body, nullptr};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int rc = pthread_attr_setstacksize(&attributes, stack_size);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attributes, thread_main, &start);
  pthread_attr_destroy(&attributes);
  // pthread calls return their error number instead of setting errno, so rc is what gets rendered.
  if (rc != 0) return JoinedThread{ThreadEnd::failed_to_start, os_error_text(rc), nullptr};
  pthread_join(thread, nullptr);
  if (start.exception) return JoinedThread{ThreadEnd::ended_abnormally, {}, start.exception};
  return JoinedThread{};
}

}  // namespace quellary::platform
