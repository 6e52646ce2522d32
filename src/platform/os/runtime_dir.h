#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace quellary::platform {

// The program's own folder below the user's runtime folder ($XDG_RUNTIME_DIR; without it a folder of the
// user's in the system's temporary folder), created with mode 0700 when missing. An existing folder is used
// only when it is a real folder (not a link), owned by the user and closed to everybody else: sockets and
// lock files in it must not be reachable by another local user. Read from the environment on every call.
base::Result<std::filesystem::path> user_runtime_dir(std::string_view folder_name);

}  // namespace quellary::platform
