/*
 * Answers a page's path commands, mostly by working on the text of the path. handle admits the
 * known names, answer computes a value or an error, and handle turns that into the single resolve
 * or reject of the call. Only "resolve" consults the current folder, and only "resolve_directory"
 * consults the base folders, confining the page's path to the one it names.
 */
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "framework/call_args.h"
#include "framework/plugins/core/core_plugins.h"
#include "framework/plugins/core/path_text.h"
#include "framework/scope/app_scopes.h"
#include "framework/scope/base_dirs.h"

namespace fw::plugins {
namespace {

std::string base_dir_names() {
  std::string names;
  for (const auto& [name, dir] : scope::kBaseDirVariables) {
    if (!names.empty()) names += ", ";
    names += name;
  }
  return names;
}

// A base folder by its name, with `relative` below it. The page may name a place inside the folder only:
// an absolute path, or one whose ".." lead out of the folder, is refused.
Result<std::string> resolve_directory(const CallArgs& args, const AppHandle& app) {
  auto directory = args.string("directory");
  if (!directory) return make_error(directory.error());
  auto relative = args.optional_string("path");
  if (!relative) return make_error(relative.error());

  const auto dir = scope::base_dir_named(*directory);
  if (!dir) {
    return make_error(args.invalid(
        "directory", "unknown base folder \"" + *directory + "\"; the base folders are " + base_dir_names()));
  }
  const auto folder = scope::app_base_directories(app).folder(*dir);
  if (!folder) {
    return make_error(args.invalid("directory", "this system has no " + *directory + " folder"));
  }
  // Trailing slashes go so that the separator added at the end is not doubled; the size test keeps
  // the root as "/".
  std::string base = folder->string();
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // The first * unwraps the Result, whose error was handled above, and the optional inside may
  // still be absent. A missing or empty path means the base folder itself.
  if (!*relative || relative->value().empty()) return base;

  if (path_text::is_absolute(**relative)) {
    return make_error(args.invalid("path", "the path must be relative to the base folder"));
  }
  // Normalising first moves any ".." that remains to the front, so looking at the start is enough:
  // "a/../b" becomes "b" and passes, while "a/../../b" becomes "../b" and is refused. The slash in
  // the prefix test lets a name such as "..a" through.
  const auto inside = path_text::normalize(**relative);
  if (inside == ".." || inside.starts_with("../")) {
    return make_error(args.invalid("path", "the path must stay inside the base folder"));
  }
  if (inside == ".") return base;
  return base == "/" ? base + inside : base + "/" + inside;
}

// The `path` argument, which must name something.
Result<std::string> path_argument(const CallArgs& args) {
  auto path = args.string("path");
  if (path && path->empty()) return make_error(args.invalid("path", "the path is empty"));
  return path;
}

Result<Json> answer(std::string_view command, const CallArgs& args, const AppHandle& app) {
  if (command == "join") {
    auto parts = args.strings("paths");
    if (!parts) return make_error(parts.error());
    return Json(path_text::join(*parts));
  }
  if (command == "resolve") {
    auto parts = args.strings("paths");
    if (!parts) return make_error(parts.error());
    // With the error code, an unreadable current folder becomes a rejected call instead of an
    // exception.
    std::error_code ec;
    const auto cwd = std::filesystem::current_path(ec);
    if (ec) return make_error("The current folder is unknown: " + ec.message());
    return Json(path_text::resolve(*parts, cwd.string()));
  }
  if (command == "resolve_directory") {
    auto resolved = resolve_directory(args, app);
    if (!resolved) return make_error(resolved.error());
    return Json(*resolved);
  }
  // This takes the argument directly rather than through path_argument, so an empty path is
  // answered with false, not refused.
  if (command == "is_absolute") {
    auto path = args.string("path");
    if (!path) return make_error(path.error());
    return Json(path_text::is_absolute(*path));
  }
  // The commands left from here on all need a non-empty path. The last one, "extname", has no test
  // of its own: whatever reaches the end is treated as it.
  auto path = path_argument(args);
  if (!path) return make_error(path.error());
  if (command == "normalize") return Json(path_text::normalize(*path));
  if (command == "dirname") return Json(path_text::dirname(*path));
  if (command == "basename") {
    auto suffix = args.optional_string("ext");
    if (!suffix) return make_error(suffix.error());
    auto name = path_text::basename(*path, suffix->value_or(""));
    if (!name) return make_error(args.invalid("path", "the path " + *path + " has no last name"));
    return Json(*name);
  }
  auto extension = path_text::extension(*path);
  if (!extension) return make_error(args.invalid("path", "the path " + *path + " has no extension"));
  return Json(*extension);
}

class PathCommands final : public Plugin {
 public:
  std::string_view name() const override { return "path"; }

  bool handle(std::string_view command, Invoke& invoke) override {
    static constexpr std::string_view kCommands[] = {"basename", "dirname",   "extname", "is_absolute",
                                                     "join",     "normalize", "resolve", "resolve_directory"};
    // This check must come before answer, which would handle an unknown name as "extname". A new
    // command needs both an entry here and a branch there.
    if (std::ranges::find(kCommands, command) == std::end(kCommands)) return false;
    auto result = answer(command, CallArgs(invoke.call), invoke.app);
    if (result) {
      invoke.responder.resolve(std::move(*result));
    } else {
      invoke.responder.reject(result.error());
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> path_commands() { return std::make_unique<PathCommands>(); }

}  // namespace fw::plugins
