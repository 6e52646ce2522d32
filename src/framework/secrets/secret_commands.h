#pragma once

#include <memory>
#include <string_view>

#include "framework/command.h"
#include "framework/executors.h"
#include "framework/secrets/secret_store.h"

namespace fw::secrets {

// The page's secret commands: `get_secret {key}` gives the text or null, `set_secret {key, value}` and
// `delete_secret {key}` give null. They run one at a time, in arrival order, on a thread of their own: a
// Secret Service call may block on D-Bus or on an unlock prompt, which must hold up neither the program's
// other commands nor the windows, and a sign-out's delete must never overtake the sign-in's set before it.
class SecretCommands {
 public:
  // The one window whose page may reach the secrets: the program's interface, which keeps its session there.
  // Any other window's call is refused with the gate's text, as a plugin command it was not granted is.
  static constexpr std::string_view kWindow = "main";

  explicit SecretCommands(std::unique_ptr<SecretStore> store);

  static bool handles(std::string_view command);
  // Queues the call of window kWindow, which the secrets thread answers; refuses any other at once.
  void post(CommandCall call, Responder responder);
  // Prepares the store on the secrets thread, ahead of the calls, which then wait for it as for any call
  // before them.
  void prepare();
  // Stops taking calls, rejects those that wait and waits for the one that runs.
  void shutdown() { thread_.shutdown(); }

 private:
  std::unique_ptr<SecretStore> store_;
  WorkerPool thread_{"secrets", 1};  // last, so that it stops before the store goes
};

// Answers one secret command against the store on the calling thread.
void run_secret_command(SecretStore& store, const CommandCall& call, const Responder& responder);

}  // namespace fw::secrets
