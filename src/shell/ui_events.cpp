#include "shell/ui_events.h"

namespace quellary::shell {

void emit_ui_event(const fw::AppHandle& app, std::string_view event, std::optional<std::string> payload) {
  try {
    app.emit(event, payload ? fw::Json(std::move(*payload)) : fw::Json());
  } catch (...) {
    // An event that cannot be sent is dropped: nothing waits for it.
  }
}

}  // namespace quellary::shell
