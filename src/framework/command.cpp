/*
 * Passes one answer per call to a sink and builds the rejection texts. Copies of a Responder point
 * to one Shared, whose atomic flag lets through the first of the resolve and reject methods; its
 * destructor answers when none of them did. The argument errors are all built by invalid_argument,
 * so they have one form.
 */
#include "framework/command.h"

#include <atomic>

namespace fw {

// The match is exact: a trailing slash, a port or a capital letter makes an origin not local.
bool is_local_origin(std::string_view origin) { return origin == kLocalOrigin; }

struct Responder::Shared {
  std::string command;
  Sink sink;
  std::atomic<bool> answered{false};

  // Sets the flag and reads its old value in one step, so of two threads answering at once just
  // one gets true. A separate load and store could let both through.
  bool claim() { return !answered.exchange(true); }

  ~Shared() {
    // Runs on whichever thread drops the last copy. The sink is tested because calling an empty
    // std::function throws, and an exception leaving a destructor ends the program.
    if (!answered.load() && sink) {
      sink(CommandReply{false, Json("Command " + command + " ended without an answer")});
    }
  }
};

Responder::Responder(std::string command, Sink sink) : shared_(std::make_shared<Shared>()) {
  shared_->command = std::move(command);
  shared_->sink = std::move(sink);
}

void Responder::resolve(Json value) const {
  // A moved-from Responder has no shared state, and answering through it does nothing.
  if (shared_ && shared_->claim()) shared_->sink(CommandReply{true, std::move(value)});
}

void Responder::resolve_bytes(std::string bytes) const {
  if (shared_ && shared_->claim()) {
    shared_->sink(CommandReply{true, Json(), std::make_shared<const std::string>(std::move(bytes))});
  }
}

void Responder::resolve_file(FileBytes bytes) const {
  if (shared_ && shared_->claim()) {
    // The nullptr fills `bytes`, so that the last value lands in `file`. Copies of the reply share
    // the one open file.
    shared_->sink(CommandReply{true, Json(), nullptr, std::make_shared<const FileBytes>(std::move(bytes))});
  }
}

void Responder::reject(std::string message) const {
  if (shared_ && shared_->claim()) shared_->sink(CommandReply{false, Json(std::move(message))});
}

bool Responder::answered() const { return !shared_ || shared_->answered.load(); }

std::string_view json_type_name(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "boolean";
    case Json::value_t::string:
      return "string";
    // The library stores 3, -3 and 2.5 as different kinds, but a rejection calls them all a
    // number.
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return "number";
    case Json::value_t::array:
      return "array";
    case Json::value_t::object:
      return "object";
    default:
      return "value";
  }
}

namespace errors {

std::string command_not_found(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

std::string invalid_argument(std::string_view command, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

std::string missing_argument(std::string_view command, std::string_view key) {
  // For command save and key path: "invalid args `path` for command `save`: command save missing
  // required key path".
  return invalid_argument(command, key,
                          "command " + std::string(command) + " missing required key " + std::string(key));
}

std::string wrong_argument_type(std::string_view command, std::string_view key, std::string_view expected,
                                std::string_view got) {
  return invalid_argument(command, key,
                          "invalid type: " + std::string(got) + ", expected " + std::string(expected));
}

std::string remote_origin_refused(std::string_view command) {
  return "Command " + std::string(command) + " is only available to the program's own pages";
}

std::string plugin_command_unavailable(std::string_view plugin, std::string_view command) {
  return "plugin:" + std::string(plugin) + "|" + std::string(command) + " is not supported on this platform";
}

std::string malformed_call() {
  return "Malformed command call: expected a command name and an argument object";
}

}  // namespace errors
}  // namespace fw
