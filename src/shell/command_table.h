#pragma once

#include <span>
#include <string_view>

#include "framework/app.h"
#include "framework/json.h"
#include "framework/result.h"
#include "shell/command_args.h"

namespace quellary::shell {

// Inline commands run one at a time, in arrival order, on the serial command thread; task commands run on the
// worker pool and read their arguments there.
enum class Runs { inline_, task };

// Reads the command's arguments in their documented order and runs its body. The first argument that fails
// ends the call before the body runs.
using CommandRunner = fw::Result<fw::Json> (*)(const ArgReader& args, const fw::AppHandle& app);

struct CommandEntry {
  std::string_view name;
  Runs runs;
  CommandRunner run;
};

// The program's own commands: the 30 names the web interface calls.
std::span<const CommandEntry> command_table();

// Exact, whole, case-sensitive lookup.
const CommandEntry* find_command(std::string_view name);

// What a command of this build answers when its body is not part of the build yet.
std::string command_unavailable(std::string_view name);

}  // namespace quellary::shell
