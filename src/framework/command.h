#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "framework/call_bytes.h"
#include "framework/json.h"

namespace fw {

// The origin that the embedded pages are served from. Only pages of this origin reach the program's own
// commands.
inline constexpr std::string_view kLocalScheme = "app";
inline constexpr std::string_view kLocalHost = "localhost";
inline constexpr std::string_view kLocalOrigin = "app://localhost";

bool is_local_origin(std::string_view origin);

// One call that a page made over the command channel.
struct CommandCall {
  std::string name;
  Json args = Json::object();  // always an object
  std::string window_label;
  std::string origin;
  // Raw bytes that came with the call beside its arguments (a file to write), or null. Carried apart from
  // the JSON so that large contents never become arrays of numbers, and possibly not held here at all.
  std::shared_ptr<const CallBody> body = nullptr;
};

// What the page receives: a resolved JSON value, or a rejection carrying a JSON string. A resolution may
// carry raw bytes instead (`bytes` or `file` set, `value` null), which the page receives as an ArrayBuffer:
// `bytes` held in memory, `file` left in an open file for the page's side to read.
struct CommandReply {
  bool ok = false;
  Json value;
  std::shared_ptr<const std::string> bytes = nullptr;
  std::shared_ptr<const FileBytes> file = nullptr;
};

// Answers one call exactly once. Copies share the answer: the first resolve or reject wins and later ones are
// ignored. A call whose last copy is dropped without an answer is rejected, so a page never waits forever.
class Responder {
 public:
  using Sink = std::function<void(CommandReply)>;

  Responder(std::string command, Sink sink);

  void resolve(Json value) const;
  // Resolves with raw bytes (file contents): the page receives an ArrayBuffer, not JSON.
  void resolve_bytes(std::string bytes) const;
  // Resolves with the bytes of an open file, which the page receives as an ArrayBuffer without the host ever
  // holding them.
  void resolve_file(FileBytes bytes) const;
  void reject(std::string message) const;
  bool answered() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

// The framework's own rejection texts.
namespace errors {
std::string command_not_found(std::string_view command);
std::string missing_argument(std::string_view command, std::string_view key);
std::string wrong_argument_type(std::string_view command, std::string_view key, std::string_view expected,
                                std::string_view got);
std::string invalid_argument(std::string_view command, std::string_view key, std::string_view reason);
std::string remote_origin_refused(std::string_view command);
// A command that exists elsewhere but that this program does not carry (menus, tray and image commands from
// the page, file handles): plainly refused, never pretended.
std::string plugin_command_unavailable(std::string_view plugin, std::string_view command);
std::string malformed_call();
}  // namespace errors

// "string", "number", "array" ...: how a JSON value is named in a rejection.
std::string_view json_type_name(const Json& value);

}  // namespace fw
