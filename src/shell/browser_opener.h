#pragma once

#include <string>
#include <string_view>

#include "framework/result.h"
#include "platform/os/desktop_opener.h"

namespace quellary::shell {

// The address as it will be opened: trimmed of white space at both ends, then refused with
// "Only http(s) URLs are allowed" unless it begins with http:// or https:// (exact bytes, exact case), then
// with "URL contains forbidden characters" when any byte is a control character below 0x20 or one of " & < >
// ^ |.
fw::Result<std::string> checked_browser_url(std::string_view url);

// Checks the address as above and hands it to the desktop's opener, which starts or reuses the default
// browser; returns once the opener is started, without waiting for it. `opener` is for tests.
fw::Status open_in_browser(std::string_view url, const std::string& opener = platform::kDesktopOpener);

}  // namespace quellary::shell
