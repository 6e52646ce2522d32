#pragma once

#include <string_view>

namespace quellary::recording {

// One whole line to standard output or standard error, flushed at once so that lines of the capture threads
// and the commands do not interleave mid-line.
void log_line(std::string_view line);
void log_error_line(std::string_view line);

}  // namespace quellary::recording
