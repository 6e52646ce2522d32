#include "shell/tray_animation.h"

#include <chrono>

#include "framework/png_image.h"
#include "shell/desktop_clock.h"
#include "shell/detached_thread.h"
#include "shell/tray_frames.h"

namespace quellary::shell {
namespace {

constexpr std::chrono::milliseconds kFrameInterval{100};

}  // namespace

void show_tray_png(const fw::AppHandle& app, std::span<const std::uint8_t> png) {
  auto tray = app.tray_by_id(kTrayIconId);
  if (!tray) return;
  auto image = fw::decode_png(png);
  if (!image) return;
  tray->set_icon(std::move(*image));
}

void start_tray_animation(const fw::AppHandle& app, const TrayAnimState& state) {
  {
    auto flags = state.flags->lock();
    if (flags->running) return;
    flags->running = true;
    // A thread that has not yet seen the last stop sees `running` again and carries on.
    if (flags->thread_alive) return;
    flags->thread_alive = true;
  }
  spawn_detached(
      [flags = state.flags, app, clock = desktop_clock(app)] { run_tray_animation(flags, app, clock); });
}

void stop_tray_animation(const TrayAnimState& state) { state.flags->lock()->running = false; }

void run_tray_animation(std::shared_ptr<fw::Guarded<TrayAnimFlags>> flags, fw::AppHandle app,
                        platform::audio::ClockHandle clock) {
  try {
    std::size_t index = 0;
    for (;;) {
      if (!flags->lock()->running) {
        show_tray_png(app, idle_tray_image());
        auto locked = flags->lock();
        if (!locked->running) {
          locked->thread_alive = false;
          return;
        }
        // Started again while the idle image went up: this thread stays the one animation.
        index = 0;
        continue;
      }
      show_tray_png(app, tray_animation_frame(index));
      index = (index + 1) % kTrayFrameCount;
      clock->sleep_for(kFrameInterval);
    }
  } catch (...) {
    flags->lock()->thread_alive = false;
  }
}

}  // namespace quellary::shell
