/*
 * Answers two questions about a character from ICU's property data, so the results follow the
 * Unicode version of the ICU library in use.
 */
#include "platform/text/char_classes.h"

#include <unicode/uchar.h>

namespace quellary::platform {

bool is_white_space(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  return cp >= 0 && u_hasBinaryProperty(cp, UCHAR_WHITE_SPACE);
}

bool is_alphanumeric(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  // U+00B2 fails this test and is accepted below as No.
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
  switch (u_charType(cp)) {
    case U_DECIMAL_DIGIT_NUMBER:  // Nd
    case U_LETTER_NUMBER:         // Nl
    case U_OTHER_NUMBER:          // No
      return true;
    default:
      return false;
  }
}

}  // namespace quellary::platform
