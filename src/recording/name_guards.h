#pragma once

#include <string>
#include <string_view>

#include "framework/result.h"

// The two guards on names that come from the web interface.
//
// Input is UTF-8 (the page sends JSON strings). It is decoded strictly: overlong forms, surrogates, values
// above U+10FFFF, stray continuation bytes and truncated sequences are ill-formed, and each maximal
// ill-formed subpart (the Unicode "substitution of maximal subparts" practice) counts as one U+FFFD
// REPLACEMENT CHARACTER. So sanitize_file_name keeps a visible U+FFFD where the bytes were bad (it is a legal
// file-name character and counts 1 character / 3 bytes towards the limits), and sanitize_upload_name drops it
// (it is not alphanumeric). The output is always well-formed UTF-8.
namespace quellary::recording {

// Limits of a recording name, applied before the trimming.
inline constexpr std::size_t kMaxFileNameChars = 120;  // Unicode scalar values
inline constexpr std::size_t kMaxFileNameBytes = 200;  // UTF-8 bytes

// Makes a name that the user typed for a recording a safe, bounded Windows file name (the stem; the caller
// adds the extension):
//   1. removes < > : " / \ | ? * and every control character (U+0000-U+001F, U+007F-U+009F);
//   2. keeps the longest leading run within 120 characters and 200 UTF-8 bytes;
//   3. trims characters with the Unicode White_Space property from both ends;
//   4. removes trailing '.' and ' ' repeatedly.
// Errors: "Invalid filename" when the result is empty or begins with '.'; "Reserved filename" when the whole
// result is one of CON PRN AUX NUL COM1-COM9 LPT1-LPT9, letters A-Z compared without regard to case.
fw::Result<std::string> sanitize_file_name(std::string_view name);

// Keeps, in order, the characters that are Alphabetic or of general category Nd, Nl or No, and ( ) - . _;
// drops all others, blanks included. Never fails; may return an empty text. No length limit.
std::string sanitize_upload_name(std::string_view name);

}  // namespace quellary::recording
