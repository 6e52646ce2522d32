#pragma once

#include <string_view>

namespace quellary::platform {

// The text without the characters of the Unicode White_Space property at either end (not only blanks: tabs,
// line breaks, no-break and ideographic spaces too). An ill-formed byte sequence is not white space.
std::string_view trim_white_space(std::string_view text);

}  // namespace quellary::platform
