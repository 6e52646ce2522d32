#pragma once

// The local files that pages may load, such as a recording to play: which file an address names, whether
// the asset scope admits it, and the answer, alike for the asset scheme and for the loopback endpoint that
// media elements use. Requests arrive as libsoup's headers, from either.

#include <libsoup/soup.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/scope/path_scope.h"
#include "platform/os/linux/unique_fd.h"

namespace fw::gtk {

// The scheme whose addresses name local files: asset://localhost/ + the percent-encoded absolute path.
inline constexpr std::string_view kAssetScheme = "asset";

// The absolute path that the percent-encoded text after an address's base names. nullopt for a broken
// escape, an encoded NUL, or a path that is not absolute.
std::optional<std::filesystem::path> decode_local_path(std::string_view encoded);

// The file that an asset address names. Another host, a port or user information name nothing; the query is
// not part of the name.
std::optional<std::filesystem::path> asset_address_path(std::string_view uri);

struct LocalFileAnswer {
  int status = 200;
  std::string reason = "OK";
  // In the order they are sent; Content-Type and Content-Length among them.
  std::vector<std::pair<std::string, std::string>> headers;
  // The body: `length` bytes of `file` from `offset` when the file is open, else `text` (a refusal's reason;
  // empty for HEAD).
  quellary::platform::UniqueFd file;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::string text;

  const std::string* header(std::string_view name) const;
};

// The answer to a caller that may not read local files at all: 403, and no file is looked at.
LocalFileAnswer refuse_caller(std::string_view method);

// Answers requests for local files within one scope. Opens only files the scope admits, after resolving
// the path, and reads none of them here: the answer carries the open file and the part to send.
class LocalFiles {
 public:
  explicit LocalFiles(scope::PathScope scope) : scope_(std::move(scope)) {}

  // `path` is what the address named (nullopt: nothing); `request` the request's headers, whose Range says
  // which part is asked for (may be null: the whole file).
  LocalFileAnswer answer(std::string_view method, const std::optional<std::filesystem::path>& path,
                         SoupMessageHeaders* request) const;

 private:
  scope::PathScope scope_;
};

}  // namespace fw::gtk
