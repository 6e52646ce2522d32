#include <atomic>
#include <cstdint>
#include <string>

#include "framework/call_args.h"
#include "framework/plugins/core/core_plugins.h"

namespace fw::plugins {
namespace {

bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool letter_or_digit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter_or_digit && c != '-' && c != '/' && c != ':' && c != '_') return false;
  }
  return true;
}

Result<std::string> event_name(const CallArgs& args) {
  auto event = args.string("event");
  if (event && !valid_event_name(*event)) {
    return make_error(args.invalid(
        "event", "an event name is not empty and holds only letters, digits and the characters - / : _"));
  }
  return event;
}

// The page's events. The framework delivers every event to every page that may hear it, and each page's
// bridge hands it to its own listeners, so listening is bookkeeping on the page's side: the host only
// numbers the listeners (and its plugins hear of them before the call gets here).
class EventCommands final : public Plugin {
 public:
  std::string_view name() const override { return "event"; }

  bool handle(std::string_view command, Invoke& invoke) override {
    const CallArgs args(invoke.call);
    if (command != "listen" && command != "unlisten" && command != "emit" && command != "emit_to")
      return false;
    auto event = event_name(args);
    if (!event) {
      invoke.responder.reject(event.error());
      return true;
    }
    if (command == "listen") {
      invoke.responder.resolve(next_listener_.fetch_add(1));
      return true;
    }
    if (command == "unlisten") {
      auto id = args.number("eventId");
      if (!id) {
        invoke.responder.reject(id.error());
        return true;
      }
      invoke.responder.resolve(Json());
      return true;
    }
    const auto payload = invoke.call.args.value("payload", Json());
    if (command == "emit") {
      invoke.app.emit(*event, payload);
      invoke.responder.resolve(Json());
      return true;
    }
    auto target = args.string("target");
    if (!target) {
      invoke.responder.reject(target.error());
      return true;
    }
    if (!invoke.app.get_window(*target)) {
      invoke.responder.reject(args.invalid("target", "no window is labelled " + *target));
      return true;
    }
    invoke.app.emit_to(*target, *event, payload);
    invoke.responder.resolve(Json());
    return true;
  }

 private:
  std::atomic<std::uint64_t> next_listener_{1};
};

}  // namespace

std::unique_ptr<Plugin> event_commands() { return std::make_unique<EventCommands>(); }

}  // namespace fw::plugins
