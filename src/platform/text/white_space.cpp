/*
 * Trims by moving two byte offsets inward over whole UTF-8 characters, then returns a view into
 * the caller's bytes: nothing is copied, and the result is valid only as long as those bytes are.
 */
#include "platform/text/white_space.h"

#include <unicode/utf8.h>

#include <cstdint>

#include "platform/text/char_classes.h"

namespace quellary::platform {
namespace {

// An ill-formed sequence decodes to a negative value, which is no white space.
bool is_white_space(UChar32 c) { return c >= 0 && platform::is_white_space(static_cast<char32_t>(c)); }

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t begin = 0;
  while (begin < length) {
    std::int32_t next = begin;
    UChar32 c;
    U8_NEXT(bytes, next, length, c);
    if (!is_white_space(c)) break;
    begin = next;
  }
  std::int32_t end = length;
  while (end > begin) {
    std::int32_t previous = end;
    UChar32 c;
    // The backward step stops at begin, so it cannot re-enter what the first loop removed; text of
    // white space alone skips this loop and gives an empty view.
    U8_PREV(bytes, begin, previous, c);
    if (!is_white_space(c)) break;
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

}  // namespace quellary::platform
