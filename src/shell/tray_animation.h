#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "framework/app.h"
#include "framework/guarded.h"
#include "platform/audio/clock.h"
#include "shell/tray_anim_state.h"

namespace quellary::shell {

// The id under which the setup hook builds the tray icon and the animation finds it.
inline constexpr const char* kTrayIconId = "main";

// Starts the animation unless it runs; at most one animation thread exists whatever the timing of the calls.
// Never fails; a thread that cannot be started ends the process.
void start_tray_animation(const fw::AppHandle& app, const TrayAnimState& state);
// Asks the animation to end; the thread shows the idle image at its next turn and ends. Does not wait.
void stop_tray_animation(const TrayAnimState& state);

// Body of the animation thread: one frame each 100 ms of `clock` while the animation is wanted.
void run_tray_animation(std::shared_ptr<fw::Guarded<TrayAnimFlags>> flags, fw::AppHandle app,
                        platform::audio::ClockHandle clock);

// Decodes a PNG and shows it as the tray icon, if the icon exists; failures are dropped.
void show_tray_png(const fw::AppHandle& app, std::span<const std::uint8_t> png);

}  // namespace quellary::shell
