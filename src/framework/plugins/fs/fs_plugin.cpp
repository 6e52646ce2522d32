#include <array>
#include <string_view>
#include <utility>

#include "framework/plugins/fs/fs_commands.h"
#include "framework/plugins/standard_plugins.h"
#include "framework/scope/app_scopes.h"

namespace fw::plugins {
namespace {

constexpr std::array<std::pair<std::string_view, file_system::Command>, 12> kCommands{{
    {"copy_file", file_system::copy_file},
    {"exists", file_system::exists},
    {"lstat", file_system::lstat},
    {"mkdir", file_system::mkdir},
    {"read_dir", file_system::read_dir},
    {"read_file", file_system::read_file},
    {"read_text_file", file_system::read_text_file},
    {"remove", file_system::remove},
    {"rename", file_system::rename},
    {"stat", file_system::stat},
    {"write_file", file_system::write_file},
    {"write_text_file", file_system::write_text_file},
}};

// Granted to the page but not carried: file handles, line readers and watching. They are refused plainly.
constexpr std::array<std::string_view, 12> kUnavailable{
    "create", "fstat",    "ftruncate", "open",  "read",  "read_text_file_lines", "read_text_file_lines_next",
    "seek",   "truncate", "unwatch",   "watch", "write",
};

class FsPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "fs"; }

  // The scope's folders are found once (they come from the environment and the user's folder settings), not
  // on every call.
  Status setup(const AppHandle& app) override {
    scope_ = scope::global_path_scope(app, "fs");
    return {};
  }

  bool handle(std::string_view command, Invoke& invoke) override {
    for (const auto& [name, run] : kCommands) {
      if (name != command) continue;
      auto reply = run(invoke, file_system::PathAccess(scope_, invoke.app.picked_paths()));
      if (!reply) {
        invoke.responder.reject(reply.error());
      } else if (reply->file) {
        invoke.responder.resolve_file(std::move(*reply->file));
      } else if (reply->bytes) {
        invoke.responder.resolve_bytes(std::move(*reply->bytes));
      } else {
        invoke.responder.resolve(std::move(reply->value));
      }
      return true;
    }
    for (const auto name : kUnavailable) {
      if (name != command) continue;
      invoke.responder.reject(errors::plugin_command_unavailable("fs", command));
      return true;
    }
    return false;
  }

 private:
  // Written by setup() before the first call; read-only afterwards.
  scope::PathScope scope_;
};

}  // namespace

std::unique_ptr<Plugin> fs() { return std::make_unique<FsPlugin>(); }

}  // namespace fw::plugins
