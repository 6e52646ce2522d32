/*
 * Turns random bytes from the kernel into hexadecimal text, and compares two texts by gathering
 * their differences before judging.
 */
#include "framework/gtk/secret_token.h"

#include <sys/random.h>

#include <cerrno>
#include <vector>

namespace fw::gtk {

std::optional<std::string> random_token(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  std::size_t filled = 0;
  // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop goes on
  // from `filled` until no byte is left at its initial zero.
  while (filled < raw.size()) {
    const ssize_t got = ::getrandom(raw.data() + filled, raw.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    filled += static_cast<std::size_t>(got);
  }
  constexpr std::string_view digits = "0123456789abcdef";
  std::string token;
  token.reserve(raw.size() * 2);
  for (const unsigned char b : raw) {
    // High half first: the byte 0x3f becomes "3f".
    token.push_back(digits[b >> 4]);
    token.push_back(digits[b & 15]);
  }
  return token;
}

bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  // A bit once set in `difference` stays set, so a later equal pair cannot hide an earlier
  // mismatch.
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace fw::gtk
