/*
 * Checks a test's list of dialog answers and plays it back one dialog at a time. scripted_answers
 * turns the JSON into answers, set installs them, and each take moves a cursor forward and adds to
 * the record. Cursor, answers and record share one lock, so they stay in step.
 */
#include "framework/plugins/dialog/dialog_script.h"

#include <utility>

namespace fw::plugins::dialogs {
namespace {

// The index counts from zero: a fault in the second entry is reported for answer 1.
Error bad_answer(std::size_t index, std::string_view what) {
  return make_error("Scripted dialog answer " + std::to_string(index) + " " + std::string(what));
}

}  // namespace

Result<std::vector<ScriptedAnswer>> scripted_answers(const Json& answers) {
  if (!answers.is_array()) return make_error("The dialog script must be a list of answers");
  std::vector<ScriptedAnswer> script;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const Json& entry = answers[i];
    if (!entry.is_object()) return bad_answer(i, "must be an object {accept, paths}");
    auto accept = entry.find("accept");
    if (accept == entry.end() || !accept->is_boolean()) return bad_answer(i, "needs accept, true or false");
    ScriptedAnswer answer{accept->get<bool>(), {}};
    // Missing and null paths both leave the list empty.
    if (auto paths = entry.find("paths"); paths != entry.end() && !paths->is_null()) {
      if (!paths->is_array()) return bad_answer(i, "has paths that are not a list");
      for (const auto& path : *paths) {
        // A real dialog hands over absolute paths only.
        if (!path.is_string() || path.get<std::string>().empty() || path.get<std::string>().front() != '/')
          return bad_answer(i, "has a path that is not an absolute path");
        answer.paths.emplace_back(path.get<std::string>());
      }
    }
    script.push_back(std::move(answer));
  }
  return script;
}

// An empty list is not the same as nullopt: it keeps the script active, so the very first dialog
// gets an error.
void DialogScript::set(std::optional<std::vector<ScriptedAnswer>> answers) {
  auto state = state_.lock();
  *state = State{};
  if (!answers) return;
  state->active = true;
  state->answers = std::move(*answers);
}

std::optional<Result<DialogAnswer>> DialogScript::take(std::string_view command, const CommandCall& call) {
  auto state = state_.lock();
  if (!state->active) return std::nullopt;
  Json entry = {{"command", std::string(command)}, {"window", call.window_label}, {"args", call.args}};
  // With two answers, the third take finds next at 2 and fails. The cursor stays there, so later
  // dialogs fail too instead of reaching the toolkit.
  if (state->next >= state->answers.size()) {
    const std::string error = "No scripted answer is left for this dialog";
    entry["error"] = error;
    state->record.push_back(std::move(entry));
    return Result<DialogAnswer>(make_error(error));
  }
  const ScriptedAnswer& scripted = state->answers[state->next++];
  Json paths = Json::array();
  for (const auto& path : scripted.paths) paths.push_back(path.string());
  entry["answer"] = {{"accept", scripted.accept}, {"paths", std::move(paths)}};
  state->record.push_back(std::move(entry));
  // Paths of a refused answer are recorded but not handed on.
  if (!scripted.accept) return Result<DialogAnswer>(DialogAnswer::cancelled());
  if (scripted.paths.empty()) return Result<DialogAnswer>(DialogAnswer::accept());
  return Result<DialogAnswer>(DialogAnswer::chose(scripted.paths));
}

// The copy is made while the lock is held, so the caller's record does not change under later
// dialogs.
Json DialogScript::record() { return state_.lock()->record; }

}  // namespace fw::plugins::dialogs
