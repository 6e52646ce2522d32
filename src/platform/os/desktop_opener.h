#pragma once

#include <string>

#include "base/result.h"

namespace quellary::platform {

// The desktop's handler of addresses and folders: it picks the user's browser or file manager.
inline constexpr const char* kDesktopOpener = "xdg-open";

// Hands `target` (an address or a path) to the opener as its one argument, without a command interpreter, and
// does not wait for it. The error is the system's text when the opener cannot be started; what the opener
// does afterwards is not looked at. `opener` is a bare name looked up in PATH, or a path.
base::Status open_with_desktop(const std::string& target, const std::string& opener = kDesktopOpener);

}  // namespace quellary::platform
