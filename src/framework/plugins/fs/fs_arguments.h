#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "framework/call_args.h"
#include "framework/command.h"
#include "framework/json.h"
#include "framework/result.h"

namespace fw::plugins::file_system {

// Reads the named arguments of one file-system call. Every refusal is the framework's own argument text,
// naming the full command ("plugin:fs|write_file") and the key.
class FsArguments {
 public:
  explicit FsArguments(const CommandCall& call) : call_(call), args_(call) {}

  // A path argument: a string holding an absolute path without NUL characters, shorter than PATH_MAX. A
  // relative path is refused rather than taken from the host's current folder, which the page knows nothing
  // about.
  Result<std::filesystem::path> path(std::string_view key) const;

  // A boolean member of the optional `options` object; `fallback` when the object or the member is absent or
  // null.
  Result<bool> option(std::string_view key, bool fallback) const;

  // What to write: the call's raw body when it has one, else argument `data` as an array of byte values.
  Result<std::shared_ptr<const CallBody>> bytes_to_write() const;
  // The same for text: the body when present, else argument `data` as a string.
  Result<std::shared_ptr<const CallBody>> text_to_write() const;

 private:
  const CommandCall& call_;
  CallArgs args_;
};

}  // namespace fw::plugins::file_system
