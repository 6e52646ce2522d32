#pragma once

#include <memory>

#include "framework/plugin.h"

namespace fw::plugins {

// Lets a full-stack test make the host emit an event: `plugin:test-hooks|emit` with {event, payload}.
// Registered only in builds with the test hooks on.
std::unique_ptr<Plugin> test_events();

}  // namespace fw::plugins
