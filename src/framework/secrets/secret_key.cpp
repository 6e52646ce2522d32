/*
 * Tests a key byte by byte against explicit ASCII ranges, so the locale has no say and multi-byte
 * UTF-8 characters fail.
 */
#include "framework/secrets/secret_key.h"

#include <algorithm>

namespace fw::secrets {

bool is_valid_secret_key(std::string_view key) {
  if (key.empty() || key.size() > kMaxSecretKeyLength) return false;
  return std::ranges::all_of(key, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
  });
}

}  // namespace fw::secrets
