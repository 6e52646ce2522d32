#include "framework/plugins/test_events.h"

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "framework/call_args.h"
#include "framework/plugins/dialog/dialog_plugin.h"

namespace fw::plugins {
namespace {

class TestEventsPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "test-hooks"; }

  bool handle(std::string_view command, Invoke& invoke) override {
    if (command == "emit") return emit(invoke);
    if (command == "answer_dialog") return answer_dialog(invoke);
    if (command == "set_dialog_script") return set_dialog_script(invoke);
    if (command == "dialog_calls") return dialog_calls(invoke);
    if (command == "drop_paths") return drop_paths(invoke);
    if (command == "echo_body") return echo_body(invoke);
    return false;
  }

 private:
  static void settle(const Invoke& invoke, const Status& done) {
    if (done) {
      invoke.responder.resolve(Json());
    } else {
      invoke.responder.reject(done.error());
    }
  }

  // `emit` {event, payload}: the host emits the event to every window.
  static bool emit(Invoke& invoke) {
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

  // `echo_body` + a body: resolves with the same bytes, so that a test sees raw bytes cross the channel both
  // ways; rejected without a body.
  static bool echo_body(Invoke& invoke) {
    if (!invoke.call.body) {
      invoke.responder.reject(invoke.call.name + " needs a body");
      return true;
    }
    auto bytes = invoke.call.body->read_all();
    if (!bytes) {
      invoke.responder.reject(bytes.error());
    } else {
      invoke.responder.resolve_bytes(std::move(*bytes));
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
    settle(invoke, press_shown_dialog(invoke.app, accept->get<bool>()));
    return true;
  }

  // `set_dialog_script` {answers: [{accept, paths?}, ...] or null}: the dialog plugin's dialogs take their
  // answers from the list, one each, instead of showing; null shows them again.
  static bool set_dialog_script(Invoke& invoke) {
    auto script = dialog_script(invoke.app);
    if (!script) {
      invoke.responder.reject(script.error());
      return true;
    }
    auto answers = CallArgs(invoke.call).value("answers");
    if (!answers) {
      invoke.responder.reject(answers.error());
      return true;
    }
    if (answers->is_null()) {
      (*script)->set(std::nullopt);
      invoke.responder.resolve(Json());
      return true;
    }
    auto parsed = dialogs::scripted_answers(*answers);
    if (!parsed) {
      invoke.responder.reject(CallArgs(invoke.call).invalid("answers", parsed.error()));
      return true;
    }
    (*script)->set(std::move(*parsed));
    invoke.responder.resolve(Json());
    return true;
  }

  // `dialog_calls`: the dialogs asked for since the script was set, with their arguments and answers.
  static bool dialog_calls(Invoke& invoke) {
    auto script = dialog_script(invoke.app);
    if (!script) {
      invoke.responder.reject(script.error());
    } else {
      invoke.responder.resolve((*script)->record());
    }
    return true;
  }

  // `drop_paths` {paths, position?: {x, y}}: the calling window gets a drop of the files at that point of its
  // page (absent: the middle), as a drop from the desktop arrives.
  static bool drop_paths(Invoke& invoke) {
    const CallArgs args(invoke.call);
    auto paths = args.strings("paths");
    if (!paths) {
      invoke.responder.reject(paths.error());
      return true;
    }
    std::optional<PagePoint> at;
    if (const Json* position = args.find("position"); position && !position->is_null()) {
      const auto x = position->is_object() ? position->find("x") : position->end();
      const auto y = position->is_object() ? position->find("y") : position->end();
      if (!position->is_object() || x == position->end() || y == position->end() || !x->is_number() ||
          !y->is_number()) {
        invoke.responder.reject(args.invalid("position", "expected {x, y}, two numbers"));
        return true;
      }
      at = PagePoint{x->get<double>(), y->get<double>()};
    }
    invoke.app.drop_paths(invoke.call.window_label, {paths->begin(), paths->end()}, at,
                          [responder = invoke.responder](const Status& done) {
                            if (done) {
                              responder.resolve(Json());
                            } else {
                              responder.reject(done.error());
                            }
                          });
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> test_events() { return std::make_unique<TestEventsPlugin>(); }

}  // namespace fw::plugins
