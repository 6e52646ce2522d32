#include "platform/os/single_instance.h"

#include <chrono>
#include <future>
#include <memory>
#include <system_error>

#include "framework/plugins/standard_plugins.h"
#include "platform/os/own_process.h"
#include "platform/os/runtime_dir.h"

namespace fw::plugins {
namespace {

// How long a second start waits for the running instance to have handled its hand-over.
constexpr std::chrono::seconds kHandOverPatience{10};

class SingleInstancePlugin final : public Plugin {
 public:
  explicit SingleInstancePlugin(SecondInstanceHandler handler) : handler_(std::move(handler)) {}

  std::string_view name() const override { return "single-instance"; }
  bool handle(std::string_view, Invoke&) override { return false; }

  std::optional<int> before_windows(const AppHandle& app) override {
    if (!app.desktop_session()) return std::nullopt;
    const auto& identifier = app.manifest().identity.identifier;
    auto dir = quellary::platform::user_runtime_dir(identifier);
    if (!dir) return std::nullopt;  // no private place to meet: this start runs on its own

    auto claim = quellary::platform::claim_instance(*dir, identifier, receiver(app));
    if (claim.guard) {
      guard_ = std::move(claim.guard);
      return std::nullopt;
    }
    if (!claim.another_runs) return std::nullopt;
    std::error_code ec;
    quellary::platform::HandOver hand_over{std::filesystem::current_path(ec).string(),
                                           quellary::platform::command_line()};
    if (quellary::platform::hand_over_to_running_instance(*dir, identifier, hand_over, kHandOverPatience)) {
      return 0;
    }
    // The running instance did not answer (it may still be starting): this start goes on as an ordinary one.
    return std::nullopt;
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
  std::unique_ptr<quellary::platform::InstanceGuard> guard_;
};

}  // namespace

std::unique_ptr<Plugin> single_instance(SecondInstanceHandler on_second_instance) {
  return std::make_unique<SingleInstancePlugin>(std::move(on_second_instance));
}

}  // namespace fw::plugins
