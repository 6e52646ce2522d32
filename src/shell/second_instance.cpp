#include "shell/second_instance.h"

#include "shell/ui_events.h"

namespace quellary::shell {

void handle_second_instance(const fw::AppHandle& app, const std::vector<std::string>& args,
                            const std::string&) {
  // Only the focus is asked for: a main window still hidden behind the splash stays hidden.
  if (auto main = app.get_window("main")) main->set_focus();
  for (const auto& arg : args) {
    if (arg.starts_with("quellary://")) {
      emit_ui_event(app, events::kSingleInstanceDeepLink, arg);
      break;
    }
  }
}

}  // namespace quellary::shell
