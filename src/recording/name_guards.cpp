/*
 * Filters names character by character: the UTF-8 is decoded into code points, the unwanted ones
 * are dropped and the rest is encoded again. A recording name is also bounded, trimmed and
 * checked, and can be refused; an upload name is only filtered, so it has no error path.
 */
#include "recording/name_guards.h"

#include <array>
#include <cstdint>
#include <vector>

#include "platform/text/char_classes.h"
#include "platform/text/utf8.h"

namespace quellary::recording {

using platform::append_utf8;
using platform::decode_utf8;
using platform::is_alphanumeric;
using platform::is_white_space;
using platform::utf8_length;
namespace {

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

constexpr std::array<std::string_view, 22> kReservedNames = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_reserved(std::string_view name) {
  for (std::string_view reserved : kReservedNames) {
    // Equal lengths are needed before the bytes are compared: they keep the index inside both
    // texts, and COM10 does not match COM1.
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
  for (char32_t c : decode_utf8(name)) {
    if (is_forbidden(c)) continue;
    const std::size_t size = utf8_length(c);
    // Stops at the first character that does not fit instead of trying shorter ones after it, so
    // the result is a leading run with no character cut. Of three-byte characters 66 fit (198
    // bytes); the next would make 201.
    if (kept.size() + 1 > kMaxFileNameChars || bytes + size > kMaxFileNameBytes) break;
    kept.push_back(c);
    bytes += size;
  }

  // Trim White_Space at both ends, then trailing full stops and blanks.
  std::size_t first = 0, last = kept.size();
  while (first < last && is_white_space(kept[first])) ++first;
  while (last > first && is_white_space(kept[last - 1])) --last;
  while (last > first && (kept[last - 1] == U'.' || kept[last - 1] == U' ')) --last;

  // The empty case is tested first, since kept[first] may not exist then; a name of full stops
  // alone ends up here empty.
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
  for (char32_t c : decode_utf8(name)) {
    const bool kept = is_alphanumeric(c) || c == U'(' || c == U')' || c == U'-' || c == U'.' || c == U'_';
    if (kept) append_utf8(result, c);
  }
  return result;
}

}  // namespace quellary::recording
