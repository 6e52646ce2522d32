#pragma once

#include <filesystem>

#include "framework/app.h"
#include "platform/audio/clock.h"

namespace quellary::shell {

// Runs once on the GUI thread after the main window exists: stores the converter's path, opens the splash
// window, builds the tray icon, registers the link scheme, starts the splash watchdog, and then brings back
// the recordings that an earlier run left unfinished. It never fails: each step's errors are dropped.
void setup_app(const fw::AppHandle& app);

// Closes the splash window and maximises, shows and focuses the main window. Never fails.
void close_splashscreen(const fw::AppHandle& app);

// Body of the splash watchdog: 12 s of `clock` after the start, a splash still on screen is closed and the
// main window shown and focused (not maximised).
void run_splash_watchdog(const fw::AppHandle& app, platform::audio::Clock& clock);

// Where the packaged converter is expected: the resources folder beside the executable.
std::filesystem::path bundled_ffmpeg_path(const std::filesystem::path& resource_dir);

}  // namespace quellary::shell
