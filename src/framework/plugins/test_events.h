#pragma once

#include <memory>

#include "framework/plugin.h"

namespace fw::plugins {

// What a full-stack test may ask of the host, as `plugin:test-hooks|<command>`:
//   emit {event, payload}               the host emits the event to every window
//   answer_dialog {accept}              settles the dialog on screen as a press on its button would
//   set_dialog_script {answers | null}  the dialogs take their answers [{accept, paths?}, ...] from the list
//                                       instead of showing; null shows them again
//   dialog_calls {}                     the dialogs asked for since: [{command, window, args, answer|error}]
//   drop_paths {paths, position?}       the calling window gets a drop of the files, as from the desktop
//   echo_body + a body                  the same bytes back
// Registered only in builds with the test hooks on; tests/e2e/hooks.mjs wraps them for the tests.
std::unique_ptr<Plugin> test_events();

}  // namespace fw::plugins
