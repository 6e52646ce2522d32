#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/result.h"

namespace fw {

// An absolute URL with an authority, such as "http://localhost:1420/" or "https://host/latest.json".
struct Url {
  std::string scheme;  // lower case
  std::string host;    // lower case; an IPv6 literal keeps its brackets
  std::optional<std::uint16_t> port;
  std::string path = "/";  // never empty
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  std::string to_string() const;
  bool operator==(const Url&) const = default;
};

// Fails on anything but scheme "://" host [":" port] [path] ["?" query] ["#" fragment] with a valid scheme,
// a non-empty host without blanks and a port of 0 to 65535.
Result<Url> parse_url(std::string_view text);

}  // namespace fw
