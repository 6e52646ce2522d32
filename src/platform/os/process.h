#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace quellary::platform {

// A program to start and its arguments, passed as an argument vector: no command interpreter is involved.
struct Command {
  // A path (anything with a "/"), or a bare name looked up in the folders of PATH. The current folder is
  // never searched, neither through an empty nor through a relative entry of PATH.
  std::string program;
  std::vector<std::string> args;
};

struct ProcessOutput {
  // The exit status; none when the process was ended by a signal.
  std::optional<int> exit_code;
  std::string out;
  std::string err;

  bool succeeded() const { return exit_code == 0; }
};

// Where a bare program name would be found, or nothing.
std::optional<std::filesystem::path> find_program(const std::string& program);

// Runs the command to its end with standard input on the null device, collecting standard output and standard
// error in full. Both pipes are drained together, so a program that writes much to either never blocks. The
// error is the system's text when the program cannot be started. The program never outlives its caller:
// should the host end while it runs, killed or not, the system ends the program as well.
base::Result<ProcessOutput> run_to_completion(const Command& command);

// Starts the command and does not wait for it; it is reaped without the caller's help.
base::Status spawn_detached(const Command& command);

}  // namespace quellary::platform
