#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "framework/json.h"
#include "framework/scope/glob.h"

namespace fw::scope {

// Allowed and denied URL patterns ("https://*"): a URL is inside when it matches an allowed pattern and no
// denied one. `*` matches any run of characters, "/" included.
class UrlScope {
 public:
  UrlScope() = default;
  // From scope entries, objects {"url": pattern}; other entries are ignored.
  static UrlScope from_entries(std::span<const Json> allowed, std::span<const Json> denied);

  bool allows(std::string_view url) const;

 private:
  std::vector<Glob> allowed_;
  std::vector<Glob> denied_;
};

}  // namespace fw::scope
