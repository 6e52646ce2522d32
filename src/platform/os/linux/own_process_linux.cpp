/*
 * Reads the running program's own path and arguments from /proc/self.
 */
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/os/own_process.h"

namespace quellary::platform {

std::optional<std::filesystem::path> executable_path() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe;
}

std::vector<std::string> command_line() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // NUL-terminated texts, one after the other.
  std::vector<std::string> args;
  std::string::size_type start = 0;
  // Empty arguments are kept: "a", NUL, NUL, "b", NUL gives "a", "" and "b". If the file cannot be
  // read, the list is empty.
  while (start < bytes.size()) {
    auto end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    args.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

}  // namespace quellary::platform
