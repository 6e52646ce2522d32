#pragma once

#include <string>
#include <string_view>

#include "framework/permissions/grant.h"
#include "framework/result.h"

namespace fw::permissions {

// The framework's own command that streams a plugin's results back to the page in pieces. The page can only
// fetch data that a granted command already put there, so it is never checked.
inline constexpr std::string_view kDataChannelCommand = "plugin:__data-channel__|fetch";

// Where a call comes from: the calling window and web view (one web view per window here, so the same label)
// and the origin of the page.
struct CallSite {
  std::string_view window_label;
  std::string_view webview_label;
  std::string_view origin;
};

std::string command_not_allowed(std::string_view command);

// Whether a framework or plugin command ("plugin:<namespace>|<command>") may run for this caller: a denied
// entry that matches refuses it; otherwise it needs an allowed entry whose origin and label patterns match.
// The data-channel command always passes.
Status check_plugin_command(const PermissionManifest& manifest, std::string_view command,
                            const CallSite& site);

}  // namespace fw::permissions
