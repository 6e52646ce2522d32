#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "framework/app.h"
#include "framework/headless/headless_backend.h"

namespace fw::headless {

// Runs an application on the headless backend, on a thread of its own that acts as its GUI thread, and calls
// commands exactly as a page would: through the backend, with a window label and a page origin.
class TestDriver {
 public:
  TestDriver();
  ~TestDriver();
  TestDriver(const TestDriver&) = delete;
  TestDriver& operator=(const TestDriver&) = delete;

  // The factory to build the application with; the driver keeps the backend it makes.
  // `desktop_session`: see HeadlessBackend.
  BackendFactory backend_factory(bool desktop_session = false);

  // Starts the application and waits until its setup hook has run, or until run() has ended (the error, or
  // the exit code, is then returned).
  Result<int> start(Builder builder, AppManifest manifest);

  // Sends one call and waits for its answer. A call that gets no answer within `patience` fails the caller
  // with an explanatory rejection rather than hanging the test. Bytes that a reply leaves in a file come back
  // read, in `bytes`, as the page would receive them.
  CommandReply invoke(std::string name, Json args = Json::object(), std::string window_label = "main",
                      std::string origin = std::string(kLocalOrigin),
                      std::chrono::seconds patience = std::chrono::seconds(60));

  // The same for a call built by the test (one with a body of raw bytes, say).
  CommandReply invoke_call(CommandCall call, std::chrono::seconds patience = std::chrono::seconds(60));

  // How many answers the last invoke() received; a responder must answer exactly once.
  int answers_to_last_call() const { return last_answers_ ? last_answers_->load() : 0; }

  const Recorder& recorder() const { return *recorder_; }
  // How the next dialog that the application shows is closed (see Recorder::queue_dialog_answer).
  void answer_next_dialog(DialogAnswer answer) { recorder_->queue_dialog_answer(std::move(answer)); }
  const AppHandle& app() const { return *app_; }

  // Ends the loop and waits for run() to return.
  Result<int> stop();

 private:
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
  HeadlessBackend* backend_ = nullptr;
  std::optional<AppHandle> app_;
  std::thread loop_;
  std::optional<std::shared_future<Result<int>>> result_;
  std::optional<Result<int>> outcome_;
  std::shared_ptr<std::atomic<int>> last_answers_;
};

}  // namespace fw::headless
