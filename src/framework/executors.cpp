/*
 * Runs posted tasks on a fixed set of threads that share one queue under mutex_. post wakes one
 * thread, work takes the front task and runs it outside the lock, and shutdown, also called by the
 * destructor, sets stopping_, wakes all threads and joins them.
 */
#include "framework/executors.h"

#include <cstdio>
#include <exception>

namespace fw {

WorkerPool::WorkerPool(std::string name, std::size_t threads) : name_(std::move(name)) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() { shutdown(); }

void WorkerPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::shutdown() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && threads_.empty()) return;
    stopping_ = true;
    dropped.swap(tasks_);
  }
  wake_.notify_all();
  for (auto& t : threads_) {
    // A task must not call shutdown on its own pool, since a thread cannot join itself.
    if (t.joinable()) t.join();
  }
  threads_.clear();
  // Dropping the tasks here, outside the lock, lets their responders reject the calls they carried.
  dropped.clear();
}

void WorkerPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      // Tested before front(), because a wait ended by stopping_ may find the queue empty.
      if (stopping_) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // An exception that left the thread's function would end the whole program.
    try {
      task();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "[%s] task failed: %s\n", name_.c_str(), e.what());
    } catch (...) {
      std::fprintf(stderr, "[%s] task failed\n", name_.c_str());
    }
  }
}

}  // namespace fw
