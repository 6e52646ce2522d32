#include "framework/plugins/test_events.h"

namespace fw::plugins {
namespace {

class TestEventsPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "test-hooks"; }

  bool handle(std::string_view command, Invoke& invoke) override {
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
};

}  // namespace

std::unique_ptr<Plugin> test_events() { return std::make_unique<TestEventsPlugin>(); }

}  // namespace fw::plugins
