#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "framework/plugins/process/process.h"
#include "platform/os/os_error.h"

namespace fw::plugins {

Status exec_program(const std::filesystem::path& executable, const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  for (const auto& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
  pointers.push_back(nullptr);
  // Sockets and files that libraries opened without close-on-exec must not leak into the new instance.
  ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
  ::execv(executable.c_str(), pointers.data());
  const int error = errno;
  return make_error("Could not start " + executable.string() +
                    " again: " + quellary::platform::os_error_text(error));
}

}  // namespace fw::plugins
