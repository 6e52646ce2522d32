/*
 * Parses, orders and prints semantic versions. Parsing peels the text from the right, build part
 * first, then pre-release, and what remains must be three numbers; the identifiers are kept as
 * text, so printing gives back the parsed version. Ordering walks the numbers and then the
 * pre-release identifiers, and stops at the first difference.
 */
#include "framework/semver.h"

#include <algorithm>
#include <cctype>

namespace fw {
namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool valid_identifier(std::string_view s) {
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) || c == '-'; });
}

// Keeps empty parts, which the callers then refuse: "1..2" gives "1", "" and "2", and an empty
// text gives one empty part.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const auto end = text.find(sep, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool parse_number(std::string_view s, std::uint64_t& out) {
  // Nineteen digits at most: 9999999999999999999 still fits in 64 unsigned bits, so stoull cannot
  // overflow.
  if (!all_digits(s) || (s.size() > 1 && s.front() == '0') || s.size() > 19) return false;
  out = std::stoull(std::string(s));
  return true;
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool a_num = all_digits(a), b_num = all_digits(b);
  // Compared as text because a pre-release number may have any length: "9" is less than "11" by
  // size, and numbers of equal size sort as their digits do.
  if (a_num && b_num) {
    if (a.size() != b.size()) return a.size() <=> b.size();  // no leading zeros: longer is larger
    return a.compare(b) <=> 0;
  }
  if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  if (a.pre_release.empty() != b.pre_release.empty())
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  for (std::size_t i = 0; i < a.pre_release.size() && i < b.pre_release.size(); ++i) {
    if (auto c = compare_identifier(a.pre_release[i], b.pre_release[i]); c != 0) return c;
  }
  // The shared identifiers are all equal here, so the longer list is larger: 1.0.0-rc.1 follows
  // 1.0.0-rc.
  return a.pre_release.size() <=> b.pre_release.size();
}

// Equal means equal in precedence: 1.0.0+a and 1.0.0+b are equal.
bool operator==(const SemVer& a, const SemVer& b) { return (a <=> b) == 0; }

Result<SemVer> parse_semver(std::string_view text) {
  auto fail = [&] { return make_error("Not a semantic version: " + std::string(text)); };
  SemVer version;
  auto core = text;
  // The build part goes first because it may hold dashes: in 1.0.0+a-b the dash starts no
  // pre-release.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    for (auto id : split(core.substr(plus + 1), '.')) {
      if (!valid_identifier(id)) return fail();
      version.build.emplace_back(id);
    }
    core = core.substr(0, plus);
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    for (auto id : split(core.substr(dash + 1), '.')) {
      if (!valid_identifier(id) || (all_digits(id) && id.size() > 1 && id.front() == '0')) return fail();
      version.pre_release.emplace_back(id);
    }
    core = core.substr(0, dash);
  }
  auto numbers = split(core, '.');
  if (numbers.size() != 3 || !parse_number(numbers[0], version.major) ||
      !parse_number(numbers[1], version.minor) || !parse_number(numbers[2], version.patch))
    return fail();
  return version;
}

std::string SemVer::to_string() const {
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (std::size_t i = 0; i < pre_release.size(); ++i) text += (i == 0 ? "-" : ".") + pre_release[i];
  for (std::size_t i = 0; i < build.size(); ++i) text += (i == 0 ? "+" : ".") + build[i];
  return text;
}

}  // namespace fw
