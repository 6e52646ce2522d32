#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"
#include "platform/os/desktop_opener.h"

namespace quellary::platform {

// Opens `folder` in the user's file manager, through the desktop opener. The error is the system's text
// when the opener cannot be started.
base::Status open_folder(const std::filesystem::path& folder, const std::string& opener = kDesktopOpener);

// Shows `file` selected in the user's file manager (the FileManager1 service of the session bus). Where no
// file manager answers that request, its folder is opened instead, as open_folder does, and that outcome is
// returned.
base::Status reveal_in_file_manager(const std::filesystem::path& file,
                                  const std::string& opener = kDesktopOpener);

// Asks the session bus's FileManager1 service to show the file selected. False when there is no session bus,
// no such service, or it refused.
bool show_item_over_session_bus(const std::filesystem::path& file);

}  // namespace quellary::platform
