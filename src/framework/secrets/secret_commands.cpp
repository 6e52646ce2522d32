/*
 * Carries the page's secret commands to the store and settles each call's responder. A call enters
 * through post, which tests the window on the caller's thread, then crosses to the pool thread,
 * where run_secret_command checks the key, calls the store and resolves or rejects. The
 * preparation job goes through the same queue, so within this class the store is used from the
 * pool thread alone.
 */
#include "framework/secrets/secret_commands.h"

#include <exception>
#include <string>
#include <utility>

#include "framework/call_args.h"
#include "framework/permissions/gate.h"
#include "framework/secrets/secret_key.h"

namespace fw::secrets {
namespace {

constexpr std::string_view kGet = "get_secret";
constexpr std::string_view kSet = "set_secret";
constexpr std::string_view kDelete = "delete_secret";

// The rejection does not repeat the key: a page that passes the wrong text may have passed the secret.
Result<std::string> key_argument(const CommandCall& call) {
  auto key = CallArgs(call).string("key");
  if (!key) return key;
  if (!is_valid_secret_key(*key)) {
    return make_error(errors::invalid_argument(call.name, "key",
                                               "expected 1 to " + std::to_string(kMaxSecretKeyLength) +
                                                   " characters of A-Z, a-z, 0-9, '.', '_' and '-'"));
  }
  return key;
}

void answer(const Responder& responder, const Status& done) {
  if (done) {
    responder.resolve(Json());
  } else {
    responder.reject(done.error());
  }
}

}  // namespace

SecretCommands::SecretCommands(std::unique_ptr<SecretStore> store) : store_(std::move(store)) {}

bool SecretCommands::handles(std::string_view command) {
  return command == kGet || command == kSet || command == kDelete;
}

void SecretCommands::post(CommandCall call, Responder responder) {
  if (call.window_label != kWindow) {
    responder.reject(permissions::command_not_allowed(call.name));
    return;
  }
  // The job owns the call and the responder, since post returns before it runs.
  thread_.post([this, call = std::move(call), responder = std::move(responder)] {
    // An exception becomes a rejection here, so it does not leave the job and the page still gets
    // an answer.
    try {
      run_secret_command(*store_, call, responder);
    } catch (const std::exception& e) {
      responder.reject("Command " + call.name + " failed: " + e.what());
    } catch (...) {
      responder.reject("Command " + call.name + " failed");
    }
  });
}

void SecretCommands::prepare() {
  thread_.post([this] {
    try {
      store_->prepare();
    } catch (...) {
      // The first call finds the same failure and reports it.
    }
  });
}

void run_secret_command(SecretStore& store, const CommandCall& call, const Responder& responder) {
  auto key = key_argument(call);
  if (!key) {
    responder.reject(key.error());
    return;
  }
  if (call.name == kGet) {
    auto value = store.get(*key);
    if (!value) {
      responder.reject(value.error());
    } else {
      // The Result wraps an optional: a key without a value resolves to null, so the page can tell
      // it from a store that failed.
      responder.resolve(*value ? Json(**value) : Json());
    }
  } else if (call.name == kSet) {
    auto value = CallArgs(call).string("value");
    if (!value) {
      responder.reject(value.error());
      return;
    }
    answer(responder, store.set(*key, *value));
  } else if (call.name == kDelete) {
    answer(responder, store.remove(*key));
  } else {
    // The key is checked first, so an unknown command with a bad key is rejected for the key, not
    // for its name.
    responder.reject(errors::command_not_found(call.name));
  }
}

}  // namespace fw::secrets
