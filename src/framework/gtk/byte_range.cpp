#include "framework/gtk/byte_range.h"

#include <limits>

namespace fw::gtk {
namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Decimal digits only; nullopt for anything else. A number too large for 64 bits lies past the end of any
// file, and stays there as the largest value.
std::optional<std::uint64_t> number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  return value;
}

bool unit_is_bytes(std::string_view unit) {
  constexpr std::string_view bytes = "bytes";
  if (unit.size() != bytes.size()) return false;
  for (std::size_t i = 0; i < unit.size(); ++i) {
    const char c = unit[i] >= 'A' && unit[i] <= 'Z' ? static_cast<char>(unit[i] - 'A' + 'a') : unit[i];
    if (c != bytes[i]) return false;
  }
  return true;
}

}  // namespace

ByteRangeChoice choose_byte_range(std::optional<std::string_view> header, std::uint64_t size) {
  using Kind = ByteRangeChoice::Kind;
  const ByteRangeChoice whole{Kind::whole, 0, size};
  const ByteRangeChoice unsatisfiable{Kind::unsatisfiable, 0, 0};
  if (!header) return whole;

  const std::string_view value = trimmed(*header);
  const auto equals = value.find('=');
  if (equals == std::string_view::npos || !unit_is_bytes(trimmed(value.substr(0, equals)))) return whole;
  const std::string_view ranges = trimmed(value.substr(equals + 1));
  if (ranges.find(',') != std::string_view::npos) return whole;  // several ranges: not worth a multipart answer
  const auto dash = ranges.find('-');
  if (dash == std::string_view::npos) return whole;
  const std::string_view first_text = trimmed(ranges.substr(0, dash));
  const std::string_view last_text = trimmed(ranges.substr(dash + 1));

  if (first_text.empty()) {  // the last n bytes
    const auto suffix = number(last_text);
    if (!suffix) return whole;
    if (*suffix == 0 || size == 0) return unsatisfiable;
    const std::uint64_t length = *suffix < size ? *suffix : size;
    return {Kind::part, size - length, length};
  }
  const auto first = number(first_text);
  if (!first) return whole;
  std::uint64_t last = size == 0 ? 0 : size - 1;
  if (!last_text.empty()) {
    const auto given = number(last_text);
    if (!given || *given < *first) return whole;
    if (*given < last) last = *given;
  }
  if (*first >= size) return unsatisfiable;
  return {Kind::part, *first, last - *first + 1};
}

}  // namespace fw::gtk
