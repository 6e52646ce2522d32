/*
 * Runs an application on a second thread and lets the test's thread talk to it. Futures carry the
 * results across: one for readiness, one for the exit result and one for each call. start() has to
 * succeed before calls are accepted, and stop() joins the thread and makes further calls fail.
 */
#include "framework/headless/test_driver.h"

#include <atomic>

namespace fw::headless {

TestDriver::TestDriver() = default;

// Destroying a thread that is still joinable would terminate the process, so the loop is ended
// first.
TestDriver::~TestDriver() { (void)stop(); }

BackendFactory TestDriver::backend_factory(bool desktop_session) {
  return [this, desktop_session]() -> std::unique_ptr<Backend> {
    auto backend = std::make_unique<HeadlessBackend>(recorder_, desktop_session);
    // Non-owning: the application gets the backend, and the driver keeps a pointer that stop()
    // clears. The factory captures `this`, so the driver must outlive it.
    backend_ = backend.get();
    return backend;
  };
}

Result<int> TestDriver::start(Builder builder, AppManifest manifest) {
  auto ready = std::make_shared<std::promise<std::optional<AppHandle>>>();
  auto ready_future = ready->get_future();
  auto result = std::make_shared<std::promise<Result<int>>>();
  auto result_future = result->get_future().share();
  builder.on_ready([ready](const AppHandle& app) { ready->set_value(app); });
  loop_ =
      std::thread([builder = std::move(builder), manifest = std::move(manifest), ready, result]() mutable {
        auto outcome = std::move(builder).run(std::move(manifest));
        // A run that ended before it got ready still releases start().
        try {
          // If the ready hook already ran, this second set_value throws and the exception is
          // swallowed. If not, the empty value tells start() that the run is over.
          ready->set_value(std::nullopt);
        } catch (const std::future_error&) {
        }
        result->set_value(std::move(outcome));
      });
  auto app = ready_future.get();
  if (!app) {
    loop_.join();
    outcome_ = result_future.get();
    return *outcome_;
  }
  app_ = std::move(app);
  result_ = result_future;
  return 0;
}

CommandReply TestDriver::invoke(std::string name, Json args, std::string window_label, std::string origin,
                                std::chrono::seconds patience) {
  CommandCall call;
  call.name = std::move(name);
  call.args = std::move(args);
  call.window_label = std::move(window_label);
  call.origin = std::move(origin);
  return invoke_call(std::move(call), patience);
}

CommandReply TestDriver::invoke_call(CommandCall call, std::chrono::seconds patience) {
  if (!backend_ || !app_) return CommandReply{false, Json("The application is not running")};
  auto answer = std::make_shared<std::promise<CommandReply>>();
  auto future = answer->get_future();
  // A fresh counter for each call keeps a late answer to an earlier call out of this one's count.
  last_answers_ = std::make_shared<std::atomic<int>>(0);
  Responder responder(call.name, [answer, count = last_answers_](CommandReply reply) {
    // Every answer is counted but only the first is passed on, as setting a promise twice throws.
    // The lambda shares ownership of the promise, so an answer after the timeout is still
    // harmless.
    if (count->fetch_add(1) == 0) answer->set_value(std::move(reply));
  });
  // Posted so that the command is handled on the loop thread.
  backend_->post([backend = backend_, call = std::move(call), responder = std::move(responder)]() mutable {
    backend->send_command(std::move(call), std::move(responder));
  });
  if (future.wait_for(patience) != std::future_status::ready) {
    return CommandReply{false, Json("No answer within the test's patience")};
  }
  CommandReply reply = future.get();
  // What a page would receive for bytes left in a file: they are read here as the page's side reads them.
  if (reply.file) {
    auto bytes = read_file_bytes(*reply.file);
    reply = bytes ? CommandReply{true, Json(), std::make_shared<const std::string>(std::move(*bytes))}
                  : CommandReply{false, Json(bytes.error())};
  }
  return reply;
}

Result<int> TestDriver::stop() {
  if (loop_.joinable()) {
    if (app_) app_->exit(0);
    loop_.join();
    if (result_) outcome_ = result_->get();
  }
  app_.reset();
  // Cleared only after the join, when the loop no longer runs. Repeated calls return the stored
  // outcome, or 0 if there was none.
  backend_ = nullptr;
  if (!outcome_) return 0;
  return *outcome_;
}

}  // namespace fw::headless
