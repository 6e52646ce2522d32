#pragma once

#include <filesystem>
#include <optional>

namespace quellary::platform {

// The user's local application-data folder (Windows: FOLDERID_LocalAppData). On Linux:
//   1. $XDG_DATA_HOME when it is set to an absolute path (the XDG Base Directory rule: an empty or relative
//      value is ignored);
//   2. else $HOME/.local/share when HOME is set to an absolute path;
//   3. else the home folder of the effective user in the password database, then .local/share;
//   4. else nothing.
// The environment is read on every call (nothing is cached), so a test can point it at a temporary home.
// The folder is neither resolved nor created. Safe on any thread as long as no thread changes the
// environment.
std::optional<std::filesystem::path> local_app_data_dir();

}  // namespace quellary::platform
