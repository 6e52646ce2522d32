/*
 * Finds a call's command and answers through its responder, either before returning or later from
 * a worker task.
 */
#include "shell/invoke_handler.h"

#include <memory>

#include "shell/command_table.h"

namespace quellary::shell {
namespace {

void run_and_answer(const CommandEntry& entry, const fw::Invoke& invoke) {
  ArgReader args(invoke.call.name, invoke.call.args);
  auto outcome = entry.run(args, invoke.app);
  if (outcome) {
    invoke.responder.resolve(std::move(outcome).value());
  } else {
    invoke.responder.reject(outcome.error());
  }
}

}  // namespace

bool invoke_handler(fw::Invoke& invoke) {
  const CommandEntry* entry = find_command(invoke.call.name);
  if (!entry) return false;
  if (entry->runs == Runs::task) {
    // The task may outlive this function, so the call moves into shared storage that the lambda
    // keeps alive; the caller's invoke is spent afterwards.
    auto call = std::make_shared<fw::Invoke>(std::move(invoke));
    call->app.spawn_task([entry, call] { run_and_answer(*entry, *call); });
    return true;
  }
  run_and_answer(*entry, invoke);
  return true;
}

}  // namespace quellary::shell
