#include "framework/plugins/test_events.h"

#include "framework/plugins/dialog/dialog_plugin.h"

namespace fw::plugins {
namespace {

class TestEventsPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "test-hooks"; }

  bool handle(std::string_view command, Invoke& invoke) override {
    if (command == "answer_dialog") return answer_dialog(invoke);
    if (command == "echo_body") return echo_body(invoke);
    if (command != "emit") return false;
    const auto& args = invoke.call.args;
    auto event = args.find("event");
    if (event == args.end() || !event->is_string()) {
      invoke.responder.reject(errors::missing_argument(invoke.call.name, "event"));
      return true;
    }
    auto payload = args.find("payload");
    invoke.app.emit(event->get<std::string>(), payload == args.end() ? Json() : *payload);
    invoke.responder.resolve(Json());
    return true;
  }

 private:
  // `echo_body` + a body: resolves with the same bytes, so that a test sees raw bytes cross the channel both
  // ways; rejected without a body.
  static bool echo_body(Invoke& invoke) {
    if (!invoke.call.body) {
      invoke.responder.reject(invoke.call.name + " needs a body");
    } else {
      invoke.responder.resolve_bytes(*invoke.call.body);
    }
    return true;
  }

  // `answer_dialog` {accept}: settles the newest dialog on screen as a press on its accepting (true) or
  // refusing button would; rejected while no dialog is open.
  static bool answer_dialog(Invoke& invoke) {
    const auto& args = invoke.call.args;
    auto accept = args.find("accept");
    if (accept == args.end()) {
      invoke.responder.reject(errors::missing_argument(invoke.call.name, "accept"));
      return true;
    }
    if (!accept->is_boolean()) {
      invoke.responder.reject(
          errors::wrong_argument_type(invoke.call.name, "accept", "a boolean", json_type_name(*accept)));
      return true;
    }
    if (auto pressed = press_shown_dialog(invoke.app, accept->get<bool>()); !pressed) {
      invoke.responder.reject(pressed.error());
    } else {
      invoke.responder.resolve(Json());
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> test_events() { return std::make_unique<TestEventsPlugin>(); }

}  // namespace fw::plugins
