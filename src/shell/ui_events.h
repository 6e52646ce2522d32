#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/app.h"

namespace quellary::shell {

// The events the host sends to every window.
namespace events {
inline constexpr std::string_view kDesktopAuthCallback = "desktop-auth-callback";
inline constexpr std::string_view kSingleInstanceDeepLink = "single-instance-deep-link";
inline constexpr std::string_view kSystemAudioDeviceLost = "system-audio-device-lost";
inline constexpr std::string_view kSystemAudioDeviceChanged = "system-audio-device-changed";
inline constexpr std::string_view kSystemAudioWriteFailed = "system-audio-write-failed";
inline constexpr std::string_view kSystemMicFailed = "system-mic-failed";
}  // namespace events

// Sends `event` to every window: a text payload as a JSON string, no payload as JSON null. Whether it reached
// anybody is not reported; the caller carries on either way.
void emit_ui_event(const fw::AppHandle& app, std::string_view event, std::optional<std::string> payload);

}  // namespace quellary::shell
