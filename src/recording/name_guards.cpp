#include "recording/name_guards.h"

#include <unicode/uchar.h>

#include <array>
#include <cstdint>
#include <vector>

namespace quellary::recording {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// One strict decoding step: the scalar value at s[i] and the number of bytes it took, or U+FFFD for the
// maximal ill-formed subpart there (at least one byte). Well-formed sequences are those of Unicode Table 3-7.
char32_t decode_one(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  std::size_t length = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  char32_t value = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, value = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, value = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, value = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // no overlong forms
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    ++i;  // a continuation byte without a lead, C0, C1 or F5-FF
    return kReplacement;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
    if (i + k >= s.size() || byte(i + k) < min || byte(i + k) > max) {
      i += k;  // the lead and the valid continuation bytes so far form one ill-formed subpart
      return kReplacement;
    }
    value = (value << 6) | (byte(i + k) & 0x3F);
  }
  i += length;
  return value;
}

std::vector<char32_t> decode(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) out.push_back(decode_one(s, i));
  return out;
}

std::size_t utf8_length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_forbidden(char32_t c) {
  switch (c) {
    case U'<':
    case U'>':
    case U':':
    case U'"':
    case U'/':
    case U'\\':
    case U'|':
    case U'?':
    case U'*':
      return true;
    default:
      return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
  }
}

bool is_white_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

bool is_unicode_alphanumeric(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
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

constexpr std::array<std::string_view, 22> kReservedNames = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_reserved(std::string_view name) {
  for (std::string_view reserved : kReservedNames) {
    if (name.size() != reserved.size()) continue;
    bool equal = true;
    for (std::size_t k = 0; k < name.size() && equal; ++k) equal = ascii_upper(name[k]) == reserved[k];
    if (equal) return true;
  }
  return false;
}

}  // namespace

fw::Result<std::string> sanitize_file_name(std::string_view name) {
  // Drop the forbidden characters, then copy while the copy stays within both limits: the limits count
  // leading blanks, because they apply before the trim.
  std::vector<char32_t> kept;
  std::size_t bytes = 0;
  for (char32_t c : decode(name)) {
    if (is_forbidden(c)) continue;
    const std::size_t size = utf8_length(c);
    if (kept.size() + 1 > kMaxFileNameChars || bytes + size > kMaxFileNameBytes) break;
    kept.push_back(c);
    bytes += size;
  }

  // Trim White_Space at both ends, then trailing full stops and blanks.
  std::size_t first = 0, last = kept.size();
  while (first < last && is_white_space(kept[first])) ++first;
  while (last > first && is_white_space(kept[last - 1])) --last;
  while (last > first && (kept[last - 1] == U'.' || kept[last - 1] == U' ')) --last;

  if (first == last || kept[first] == U'.') return fw::make_error("Invalid filename");

  std::string result;
  result.reserve(bytes);
  for (std::size_t k = first; k < last; ++k) append_utf8(result, kept[k]);

  // The reserved test sees the stem only: the caller adds the extension afterwards.
  if (is_reserved(result)) return fw::make_error("Reserved filename");
  return result;
}

std::string sanitize_upload_name(std::string_view name) {
  std::string result;
  for (char32_t c : decode(name)) {
    const bool kept =
        is_unicode_alphanumeric(c) || c == U'(' || c == U')' || c == U'-' || c == U'.' || c == U'_';
    if (kept) append_utf8(result, c);
  }
  return result;
}

}  // namespace quellary::recording
