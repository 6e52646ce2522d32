#pragma once

#include <filesystem>
#include <string_view>

#include "framework/result.h"

namespace fw::updater {

// Replaces the program file at `target` with `content` in one step: the new file is written beside it
// (mode 0755, flushed to the disk) and then renamed over it, so the program is at every moment either the
// old file or the whole new one. On failure `target` is left as it was and no temporary file stays behind.
Status replace_executable(const std::filesystem::path& target, std::string_view content);

}  // namespace fw::updater
