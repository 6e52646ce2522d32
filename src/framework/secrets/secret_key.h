#pragma once

#include <cstddef>
#include <string_view>

namespace fw::secrets {

inline constexpr std::size_t kMaxSecretKeyLength = 64;

// A key is 1 to 64 characters of A-Z, a-z, 0-9, ".", "_" and "-": a plain name that is the same in every
// backend (a Secret Service attribute, a JSON member) and never needs escaping.
bool is_valid_secret_key(std::string_view key);

}  // namespace fw::secrets
