#include "shell/setup_app.h"

#include <chrono>
#include <cstdio>
#include <system_error>

#include "framework/plugins/deep_link.h"
#include "framework/png_image.h"
#include "recording/converter.h"
#include "recording/partial_mp3.h"
#include "recording/program_folders.h"
#include "recording/recording_recovery.h"
#include "shell/desktop_clock.h"
#include "shell/detached_thread.h"
#include "shell/tray_animation.h"
#include "shell/tray_frames.h"

namespace quellary::shell {
namespace {

constexpr std::chrono::seconds kSplashPatience{12};
constexpr const char* kSplashLabel = "splashscreen";
constexpr const char* kMainLabel = "main";

fw::WindowConfig splash_window() {
  fw::WindowConfig config;
  config.label = kSplashLabel;
  config.url = "/splashscreen.html";
  config.title = "Quellary";
  config.width = 440;
  config.height = 280;
  config.resizable = false;
  config.decorations = false;
  config.transparent = true;
  config.shadow = false;
  config.center = true;
  return config;
}

void store_converter_path(const fw::AppHandle& app) {
  // The framework may not know the executable's folder; a relative path then resolves against the current
  // folder at each use.
  const auto& resource_dir = app.resource_dir();
  auto path = bundled_ffmpeg_path(resource_dir.empty() ? std::filesystem::path(".") : resource_dir);
  std::error_code ec;
  const bool exists = std::filesystem::exists(std::filesystem::status(path, ec));
  std::printf("[FFmpeg] Bundled path: %s (exists: %s)\n", path.c_str(), exists ? "true" : "false");
  std::fflush(stdout);
  recording::store_resource_ffmpeg_path(std::move(path));
}

// Listed now, before the first command can start a recording, so every WAV found that no other program holds
// is one an earlier run left; converted on a thread of their own, since that takes the converter's time. The
// partial MP3s of conversions that an ended program left go first.
void recover_unfinished_recordings(const fw::AppHandle& app) {
  const auto* state = app.state<recording::SharedRecordingState>();
  if (!state) return;
  auto dir = recording::get_recordings_dir();
  auto wavs = recording::find_unfinished_recordings(dir);
  spawn_detached([state = *state, dir = std::move(dir), wavs = std::move(wavs)] {
    try {
      recording::remove_abandoned_partial_mp3s(dir);
      recording::recover_unfinished_recordings(state, wavs);
    } catch (...) {
    }
  });
}

void build_tray_icon(const fw::AppHandle& app) {
  auto idle = fw::decode_png(idle_tray_image());
  if (!idle) return;
  (void)app.create_tray_icon({kTrayIconId, std::move(*idle)});
}

}  // namespace

std::filesystem::path bundled_ffmpeg_path(const std::filesystem::path& resource_dir) {
  return resource_dir / "resources" / "ffmpeg";
}

void setup_app(const fw::AppHandle& app) {
  store_converter_path(app);
  (void)app.create_window(splash_window());
  build_tray_icon(app);
  // The main page is loading meanwhile, and its requests are answered on this thread: the registration
  // (a desktop entry written and xdg-mime run) waits for nothing here, so it runs on a worker.
  app.spawn_task([app] { (void)fw::plugins::register_link_schemes(app); });
  spawn_detached([app, clock = desktop_clock(app)] {
    try {
      run_splash_watchdog(app, *clock);
    } catch (...) {
    }
  });
  recover_unfinished_recordings(app);
}

void run_splash_watchdog(const fw::AppHandle& app, platform::audio::Clock& clock) {
  clock.sleep_for(kSplashPatience);
  auto splash = app.get_window(kSplashLabel);
  if (!splash) return;
  auto visible = splash->is_visible();
  if (!visible || !*visible) return;
  splash->close();
  auto main = app.get_window(kMainLabel);
  if (!main) return;
  // Shown as it is: only the page's own hand-over maximises the main window.
  main->show();
  main->set_focus();
}

void close_splashscreen(const fw::AppHandle& app) {
  if (auto splash = app.get_window(kSplashLabel)) splash->close();
  if (auto main = app.get_window(kMainLabel)) {
    main->maximize();
    main->show();
    main->set_focus();
  }
}

}  // namespace quellary::shell
