#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/json.h"
#include "framework/result.h"

namespace quellary::shell {

// Reads a command's arguments from the page's JSON object, strictly: a key that is present must have the
// required JSON type; a missing key fails unless the argument is optional; keys nobody reads are ignored. The
// failure texts name the key, the command and the reason.
class ArgReader {
 public:
  ArgReader(std::string_view command, const fw::Json& args) : command_(command), args_(args) {}

  fw::Result<std::string> text(std::string_view key) const;
  // A string, or none for JSON null and for an absent key.
  fw::Result<std::optional<std::string>> optional_text(std::string_view key) const;
  // JSON true or false only: 1 or "true" are refused.
  fw::Result<bool> boolean(std::string_view key) const;
  // A JSON array of integers, each 0 to 255.
  fw::Result<std::vector<std::uint8_t>> byte_array(std::string_view key) const;

 private:
  const fw::Json* find(std::string_view key) const;
  fw::Error missing(std::string_view key) const;
  fw::Error wrong_type(std::string_view key, std::string_view expected, const fw::Json& got) const;

  std::string_view command_;
  const fw::Json& args_;
};

}  // namespace quellary::shell
