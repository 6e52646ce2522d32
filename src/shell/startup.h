#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "framework/app.h"
#include "framework/assets.h"
#include "framework/manifest.h"
#include "framework/plugin.h"
#include "recording/capture_environment.h"

namespace quellary::shell {

using ManifestBuilder = std::function<fw::AppManifest(fw::AssetTable)>;

// What the process entry hands to the start-up routine: the GUI backend, the embedded web interface and the
// manifest builder. Tests substitute the headless backend and a failing builder here.
struct ProgramParts {
  fw::BackendFactory backend;
  fw::AssetTable assets;
  ManifestBuilder build_manifest;
  // Plugins registered after the program's own seven (the test hooks of a test build).
  std::vector<std::unique_ptr<fw::Plugin>> extra_plugins;
  fw::RunOptions run_options;
};

// Creates the shared state and configures the application: the seven plugins in their order, the managed
// state, the setup hook and the command handler.
fw::Builder make_app_builder(fw::BackendFactory backend);
// The same with the capture threads' audio layer and clock given (tests give the fake ones).
fw::Builder make_app_builder(fw::BackendFactory backend, recording::CaptureEnvironment capture);

// Builds the manifest on a thread of its own with an 8 MiB stack; a failure there ends the process.
fw::AppManifest build_manifest_on_thread(const ManifestBuilder& build, fw::AssetTable assets);

// The whole start-up, then the event loop on the calling thread. Returns the exit status of a normal end; a
// fatal failure ends the process with status 101 and one line on standard error.
int run_program(ProgramParts parts);

}  // namespace quellary::shell
