#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/json.h"
#include "framework/result.h"
#include "framework/semver.h"

// The release description that the update endpoint serves: one JSON object,
//
//   {
//     "version": "1.5.0",                  the offered version, a semantic version (required)
//     "notes": "What changed",             release notes shown to the user (optional)
//     "pub_date": "2024-05-01T12:00:00Z",  when it was published, RFC 3339 (optional)
//     "platforms": {                       one entry per build (required)
//       "linux-x86_64": {
//         "url": "https://…/quellary",      where the package is (required)
//         "signature": "…"                 base64 of the package's minisign signature file (required)
//       },
//       "linux-aarch64": { … }
//     }
//   }
//
// Other members are allowed and ignored. On Linux the package is the program's executable itself.
namespace fw::updater {

struct Release {
  std::string version_text;  // as the feed wrote it
  SemVer version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;
  Json raw;  // the whole description
};

// The key of this build's entry under "platforms": "linux-" and the processor architecture the program was
// built for ("x86_64", "aarch64").
std::string current_platform_key();

// Reads a release description and picks the entry of `platform`. Fails, with a text that says what is wrong,
// on anything that is not such a description or that has no entry for `platform`.
Result<Release> parse_release(std::string_view text, std::string_view platform);

}  // namespace fw::updater
