#pragma once

#include <memory>

#include "framework/plugin.h"

namespace fw::plugins {

// Lets a full-stack test make the host emit an event: `plugin:test-hooks|emit` with {event, payload}; and
// answer the dialog on screen: `plugin:test-hooks|answer_dialog` with {accept}; and send a call's body back
// as bytes: `plugin:test-hooks|echo_body`.
// Registered only in builds with the test hooks on.
std::unique_ptr<Plugin> test_events();

}  // namespace fw::plugins
