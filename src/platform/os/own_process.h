#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quellary::platform {

// The running executable's path, or nothing when the system does not say.
std::optional<std::filesystem::path> executable_path();

// The process's command line as the system started it: the program as given, then each argument.
std::vector<std::string> command_line();

}  // namespace quellary::platform
