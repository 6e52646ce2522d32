/*
 * Converts raw bytes to padded base64 text and back, working on 24-bit groups: three bytes on one
 * side, four 6-bit digits on the other. Encoding accepts any input, while decoding gives nullopt
 * for text the encoder could not have written. Both directions derive from one alphabet string, so
 * they cannot drift apart.
 */
#include "framework/gtk/base64.h"

#include <array>
#include <cstdint>

namespace fw::gtk {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Real digit values stop at 63, so this marker cannot be mistaken for one.
constexpr std::uint8_t kNotInAlphabet = 0xff;

constexpr std::array<std::uint8_t, 256> make_values() {
  std::array<std::uint8_t, 256> values{};
  for (auto& v : values) v = kNotInAlphabet;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) values[static_cast<unsigned char>(kAlphabet[i])] = i;
  return values;
}
constexpr auto kValues = make_values();

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string text;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters. The writes below fill
  // exactly this size.
  text.resize((bytes.size() + 2) / 3 * 4);
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  char* out = text.data();
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
    *out++ = kAlphabet[(group >> 18) & 63];
    *out++ = kAlphabet[(group >> 12) & 63];
    *out++ = kAlphabet[(group >> 6) & 63];
    *out++ = kAlphabet[group & 63];
  }
  // One leftover byte gives two digits and "==", two give three digits and "=". For example, "M"
  // (0x4D) splits into 19 and 16, giving "TQ==".
  if (const std::size_t left = bytes.size() - i; left > 0) {
    const std::uint32_t group =
        (std::uint32_t{in[i]} << 16) | (left == 2 ? std::uint32_t{in[i + 1]} << 8 : 0);
    *out++ = kAlphabet[(group >> 18) & 63];
    *out++ = kAlphabet[(group >> 12) & 63];
    *out++ = left == 2 ? kAlphabet[(group >> 6) & 63] : '=';
    *out++ = '=';
  }
  return text;
}

std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  // The length is a multiple of four by now, so non-empty text has a second-to-last character to
  // read.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;

  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    const std::size_t digits = last ? 4 - padding : 4;
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      std::uint8_t value = 0;
      // Padding positions count as zero bits, so the group is always 24 bits wide and the shifts
      // below hold for short groups too.
      if (k < digits) {
        value = kValues[static_cast<unsigned char>(text[i + k])];
        if (value == kNotInAlphabet) return std::nullopt;  // also '=' before the end
      }
      group = (group << 6) | value;
    }
    bytes.push_back(static_cast<char>(group >> 16));
    if (digits > 2) bytes.push_back(static_cast<char>((group >> 8) & 0xff));
    if (digits > 3) bytes.push_back(static_cast<char>(group & 0xff));
    // The bits that the padding leaves over must be zero, or two texts would stand for the same bytes.
    if ((digits == 2 && (group & 0xffff) != 0) || (digits == 3 && (group & 0xff) != 0)) return std::nullopt;
  }
  return bytes;
}

}  // namespace fw::gtk
