#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quellary::platform {

// Strict UTF-8 decoding: each maximal ill-formed subpart (overlong forms, surrogates, values above U+10FFFF,
// stray continuation bytes, truncated sequences) becomes one U+FFFD, so the result is always well formed.
std::vector<char32_t> decode_utf8(std::string_view bytes);

// Bytes as text, every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

std::size_t utf8_length(char32_t c);
void append_utf8(std::string& out, char32_t c);

}  // namespace quellary::platform
