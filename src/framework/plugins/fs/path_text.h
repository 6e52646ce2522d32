#pragma once

#include <filesystem>
#include <string>

#include "platform/text/utf8.h"

namespace fw::plugins::file_system {

// A path as an error text shows it. Names need not be UTF-8 on disk, but the text travels as JSON.
inline std::string path_text(const std::filesystem::path& path) {
  return quellary::platform::utf8_lossy(path.native());
}

}  // namespace fw::plugins::file_system
