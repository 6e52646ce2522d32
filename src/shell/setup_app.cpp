#include "shell/setup_app.h"

namespace quellary::shell {

void setup_app(const fw::AppHandle&) {}

void close_splashscreen(const fw::AppHandle& app) {
  if (auto splash = app.get_window("splashscreen")) splash->close();
  if (auto main = app.get_window("main")) {
    main->maximize();
    main->show();
    main->set_focus();
  }
}

}  // namespace quellary::shell
