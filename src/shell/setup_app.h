#pragma once

#include "framework/app.h"

namespace quellary::shell {

// Runs once on the GUI thread after the main window exists. It never fails: each step's errors are dropped.
void setup_app(const fw::AppHandle& app);

// Closes the splash window and maximises, shows and focuses the main window. Never fails.
void close_splashscreen(const fw::AppHandle& app);

}  // namespace quellary::shell
