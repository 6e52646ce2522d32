#include "platform/os/single_instance.h"

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "framework/plugins/standard_plugins.h"
#include "platform/os/own_process.h"
#include "platform/os/runtime_dir.h"

namespace fw::plugins {
namespace {

// Between two tries of a second start whose running instance is starting or ending.
constexpr std::chrono::milliseconds kRetryPause{50};

std::string whole_seconds(std::chrono::milliseconds span) {
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(span).count();
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

class SingleInstancePlugin final : public Plugin {
 public:
  SingleInstancePlugin(SecondInstanceHandler handler, std::chrono::milliseconds deadline)
      : handler_(std::move(handler)), deadline_(deadline) {}

  std::string_view name() const override { return "single-instance"; }
  bool handle(std::string_view, Invoke&) override { return false; }

  Result<std::optional<int>> before_windows(const AppHandle& app) override {
    const std::optional<int> run_on;
    if (!app.desktop_session()) return run_on;
    const auto& identifier = app.manifest().identity.identifier;
    auto dir = quellary::platform::user_runtime_dir(identifier);
    if (!dir) return run_on;  // no private place to meet: this start runs on its own

    std::error_code ec;
    const quellary::platform::HandOver hand_over{std::filesystem::current_path(ec).string(),
                                                 quellary::platform::command_line()};
    // Until the deadline, either this start becomes the first instance or the running one takes it over. A
    // running instance that is still starting or already ending is asked again; one that does not answer in
    // time ends this start, which must not run beside it and act on the same link.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + deadline_;
    for (;;) {
      auto claim = quellary::platform::claim_instance(*dir, identifier, receiver(app));
      if (claim.guard) {
        guard_ = std::move(claim.guard);
        return run_on;
      }
      if (!claim.another_runs) return run_on;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left <= std::chrono::milliseconds::zero()) break;
      const auto outcome =
          quellary::platform::hand_over_to_running_instance(*dir, identifier, hand_over, left);
      if (outcome == quellary::platform::HandOverOutcome::handled) return std::optional<int>(0);
      if (outcome == quellary::platform::HandOverOutcome::timed_out) break;
      if (Clock::now() + kRetryPause >= deadline) break;
      std::this_thread::sleep_for(kRetryPause);
    }
    return make_error("Another instance of " + app.manifest().identity.product_name +
                      " is running but did not take over this start within " + whole_seconds(deadline_) +
                      ", so this start ends instead of running beside it");
  }

  void on_exit() override { guard_.reset(); }

 private:
  // Runs the handler on the GUI thread and returns once it has, so that the second start's acknowledgement
  // means the hand-over was handled.
  quellary::platform::HandOverReceiver receiver(const AppHandle& app) {
    return [app, handler = handler_](quellary::platform::HandOver hand_over) {
      auto done = std::make_shared<std::promise<void>>();
      auto handled = done->get_future();
      app.run_on_gui([app, handler, hand_over = std::move(hand_over), done] {
        try {
          if (handler) handler(app, hand_over.args, hand_over.cwd);
        } catch (...) {
        }
        done->set_value();
      });
      try {
        handled.get();
        return true;
      } catch (const std::future_error&) {
        return false;  // the loop ended before it got to the hand-over
      }
    };
  }

  SecondInstanceHandler handler_;
  std::chrono::milliseconds deadline_;
  std::unique_ptr<quellary::platform::InstanceGuard> guard_;
};

}  // namespace

std::unique_ptr<Plugin> single_instance(SecondInstanceHandler on_second_instance,
                                        std::chrono::milliseconds hand_over_deadline) {
  return std::make_unique<SingleInstancePlugin>(std::move(on_second_instance), hand_over_deadline);
}

}  // namespace fw::plugins
