#pragma once

// Raw bytes as text, for the one place where the web view carries no binary data: its script messages and
// their replies turn an ArrayBuffer into an empty object. Standard alphabet, padded (RFC 4648 section 4),
// which is what the page's Uint8Array.prototype.toBase64 writes and Uint8Array.fromBase64 reads.

#include <optional>
#include <string>
#include <string_view>

namespace fw::gtk {

std::string base64_encode(std::string_view bytes);

// Only the canonical form is read: whole groups of four, padding at the end only, no other characters.
// Anything else is nullopt, so that a damaged body never reaches a command as different bytes.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace fw::gtk
