#pragma once

#include <memory>

#include "framework/plugin.h"

namespace fw::plugins {

// The framework's own "window" commands, which every application has: the page's title bar minimises,
// maximises and closes its window and asks for its state. A command acts on the window named by the
// argument `label`, else on the calling window.
std::unique_ptr<Plugin> window_commands();

}  // namespace fw::plugins
