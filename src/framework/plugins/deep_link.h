#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/plugin.h"
#include "framework/result.h"

namespace fw::plugins {

// Registers, for the current user, every link scheme of the deep-link plugin's desktop settings, so that
// opening such a link starts this executable with the link. Stops at the first scheme that fails and returns
// its error. Only in the user's desktop session: a test backend's application registers nothing.
Status register_link_schemes(const AppHandle& app);

// The event that tells a page of links the program received: payload an array of link texts.
inline constexpr const char* kNewUrlEvent = "deep-link://new-url";

// The deep-link plugin as if the process had been started with `command_line` (program first), for tests.
std::unique_ptr<Plugin> deep_link_started_with(std::vector<std::string> command_line);

}  // namespace fw::plugins
