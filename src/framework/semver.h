#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.h"

namespace fw {

// A semantic version, MAJOR.MINOR.PATCH[-PRE-RELEASE][+BUILD].
struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers
  std::vector<std::string> build;        // ignored in comparisons

  std::string to_string() const;
};

// Precedence: the numbers, then a version with a pre-release before the same one without; pre-release
// identifiers compare numerically when both are numbers, numbers before words, then by length.
std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
bool operator==(const SemVer& a, const SemVer& b);

// Fails on missing parts, leading zeros in numbers, empty identifiers and characters outside [0-9A-Za-z-].
Result<SemVer> parse_semver(std::string_view text);

}  // namespace fw
