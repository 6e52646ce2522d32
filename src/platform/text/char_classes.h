#pragma once

namespace quellary::platform {

// Unicode properties of one character (scalar value), as the Unicode Character Database gives them.

// The White_Space property: blanks, tabs, line breaks, no-break and ideographic spaces and the like.
bool is_white_space(char32_t c);

// Alphanumeric in the Unicode sense: the Alphabetic property, or a number of category Nd, Nl or No (letters
// and digits of every script, and such characters as U+00AA and U+00B2).
bool is_alphanumeric(char32_t c);

}  // namespace quellary::platform
