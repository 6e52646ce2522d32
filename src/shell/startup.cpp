/*
 * Assembles the application and runs it. The builder receives the plugins, the shared state, the
 * setup hook and the command handler; run_program then adds the extra plugins and run options, has
 * the manifest built on a separate thread, and gives it to the builder's run. A failure of the
 * manifest thread or of the run ends in one helper that prints a line and leaves the process.
 */
#include "shell/startup.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "framework/plugins/standard_plugins.h"
#include "platform/os/thread.h"
#include "recording/recording_state.h"
#include "shell/invoke_handler.h"
#include "shell/second_instance.h"
#include "shell/setup_app.h"
#include "shell/tray_anim_state.h"

namespace quellary::shell {
namespace {

// 8,388,608 bytes; the text for a thread that fails to start names this size, so change the two
// together.
constexpr std::size_t kManifestThreadStack = 8 * 1024 * 1024;

// Being noreturn, it lets the failure cases of the switch below stand without a break.
[[noreturn]] void fatal(const std::string& line) {
  std::fflush(stdout);
  std::fputs((line + "\n").c_str(), stderr);
  std::fflush(stderr);
  std::_Exit(101);
}

}  // namespace

fw::Builder make_app_builder(fw::BackendFactory backend) {
  return make_app_builder(std::move(backend), recording::system_capture_environment());
}

fw::Builder make_app_builder(fw::BackendFactory backend, recording::CaptureEnvironment capture) {
  auto mix_queue = std::make_shared<recording::MixQueue>();
  auto recording_state = recording::create_recording_state(mix_queue);

  fw::Builder builder(std::move(backend));
  builder.plugin(fw::plugins::fs())
      .plugin(fw::plugins::opener({.open_clicked_links = true}))
      .plugin(fw::plugins::single_instance(handle_second_instance))
      .plugin(fw::plugins::deep_link())
      .plugin(fw::plugins::dialog())
      .plugin(fw::plugins::updater())
      .plugin(fw::plugins::process());

  // Managed state is looked up by type, so these types must match the ones the commands and the
  // setup hook ask for.
  builder.manage<recording::SharedRecordingState>(std::move(recording_state));
  builder.manage<recording::CaptureEnvironment>(std::move(capture));
  builder.manage<TrayAnimState>(TrayAnimState{});
  // The setup hook never stops the start-up: whatever fails in it is dropped there.
  builder.setup([](const fw::AppHandle& app) -> fw::Status {
    setup_app(app);
    return {};
  });
  builder.invoke_handler(invoke_handler);
  return builder;
}

fw::AppManifest build_manifest_on_thread(const ManifestBuilder& build, fw::AssetTable assets) {
  std::optional<fw::AppManifest> manifest;
  // The lambda writes to locals by reference, which holds because the thread is joined before this
  // function goes on.
  auto joined =
      platform::run_joined_thread("gen-app-context", kManifestThreadStack, [&] { manifest = build(assets); });
  switch (joined.end) {
    case platform::ThreadEnd::failed_to_start:
      fatal("unable to create thread with 8MiB stack: " + joined.start_error);
    case platform::ThreadEnd::ended_abnormally:
      fatal("quellary: the generated application context failed during its creation");
    case platform::ThreadEnd::returned:
      break;
  }
  // The failure cases do not come back from fatal, so the builder has returned and the optional is
  // filled.
  return std::move(*manifest);
}

int run_program(ProgramParts parts) {
  auto builder = make_app_builder(std::move(parts.backend));
  for (auto& plugin : parts.extra_plugins) builder.plugin(std::move(plugin));
  builder.options(std::move(parts.run_options));

  auto manifest = build_manifest_on_thread(parts.build_manifest, parts.assets);

  // The run consumes the builder and the manifest, so all configuration has to be done above.
  auto outcome = std::move(builder).run(std::move(manifest));
  if (!outcome) fatal("quellary: error while running the application: " + outcome.error());
  return outcome.value();
}

}  // namespace quellary::shell
