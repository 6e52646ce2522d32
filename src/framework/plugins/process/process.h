#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/plugin.h"
#include "framework/result.h"

namespace fw::plugins {

// Starts the program again in place of this process. Returns only when that failed.
using Relaunch =
    std::function<Status(const std::filesystem::path& executable, const std::vector<std::string>& argv)>;

struct ProcessOptions {
  // The program that a restart runs, and its argument vector (argv[0] first).
  std::filesystem::path executable;
  std::vector<std::string> argv;
  Relaunch relaunch;
};

// The running program's executable and command line, taken now: after an update has been renamed over the
// executable, the system names the replaced file for this process, not the new one.
ProcessOptions own_process_options();

// Replaces this process with `executable`, started with `argv` and the current environment. Descriptors that
// this process opened are not handed on.
Status exec_program(const std::filesystem::path& executable, const std::vector<std::string>& argv);

// "exit {code?}" ends the application with that code; "restart {}" ends it and then, once every plugin before
// this one has let go of what it held (the single-instance lock above all), runs the program again. Register
// it last.
std::unique_ptr<Plugin> process(ProcessOptions options);

}  // namespace fw::plugins
