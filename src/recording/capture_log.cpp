/*
 * Writes each line and its newline in a single fwrite call, since between two calls another
 * thread's text could get in.
 */
#include "recording/capture_log.h"

#include <cstdio>
#include <string>

namespace quellary::recording {
namespace {

void put(std::FILE* to, std::string_view line) {
  std::string whole(line);
  whole += '\n';
  std::fwrite(whole.data(), 1, whole.size(), to);
  std::fflush(to);
}

}  // namespace

void log_line(std::string_view line) { put(stdout, line); }
void log_error_line(std::string_view line) { put(stderr, line); }

}  // namespace quellary::recording
