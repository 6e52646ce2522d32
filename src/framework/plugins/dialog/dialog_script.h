#pragma once

// Answers for the dialog plugin's dialogs from a script that a full-stack test sets, in place of the
// toolkit's dialogs (which a test cannot click): each dialog takes the next answer, and what it was asked
// with is recorded for the test to read. Reached only through the test build's hooks.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/command.h"
#include "framework/dialogs.h"
#include "framework/guarded.h"
#include "framework/json.h"
#include "framework/result.h"

namespace fw::plugins::dialogs {

// One scripted answer: the accepting button (OK, Yes, a file dialog's choice) or the refusing one. A file
// dialog's choice is `paths`; an accepted one without paths counts as cancelled, as an empty choice does.
struct ScriptedAnswer {
  bool accept = false;
  std::vector<std::filesystem::path> paths;
};

// The script as a test writes it: [{"accept": bool, "paths": [absolute path, ...]}, ...]; `paths` may be left
// out. Anything else is an error that names what is wrong.
Result<std::vector<ScriptedAnswer>> scripted_answers(const Json& answers);

class DialogScript {
 public:
  // Starts answering from `answers` (the record starts afresh); nullopt ends the script, and the toolkit's
  // dialogs show again.
  void set(std::optional<std::vector<ScriptedAnswer>> answers);

  // The answer for the dialog that command `command` of `call` asks for: nullopt while no script is set (the
  // toolkit shows it), else the next answer, or an error once the script is used up. Each is recorded.
  std::optional<Result<DialogAnswer>> take(std::string_view command, const CommandCall& call);

  // Every dialog asked for since the script was set, oldest first:
  // {"command", "window", "args" (as the page sent them), "answer": {"accept", "paths"}} or, past the
  // script's end, {"command", "window", "args", "error"}.
  Json record();

 private:
  struct State {
    bool active = false;
    std::vector<ScriptedAnswer> answers;
    std::size_t next = 0;
    Json record = Json::array();
  };
  Guarded<State> state_;
};

}  // namespace fw::plugins::dialogs
