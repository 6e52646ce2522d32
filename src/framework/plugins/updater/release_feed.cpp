#include "framework/plugins/updater/release_feed.h"

#include <sys/utsname.h>

#include <string_view>

namespace fw::updater {
namespace {

// A feed comes from a server that may be hostile or broken: every field is held to a length that no real
// release needs, so no value can make reading, checking or showing it expensive.
constexpr std::size_t kMaxVersionLength = 256;
constexpr std::size_t kMaxDateLength = 64;
constexpr std::size_t kMaxNotesLength = 64 * 1024;
constexpr std::size_t kMaxUrlLength = 4096;
constexpr std::size_t kMaxSignatureLength = 8192;
// Deeper nesting than this is no release description; the limit also keeps copying and printing the
// description (which recurse) far from the end of any stack.
constexpr int kMaxNesting = 32;

Status within_length(const std::string& text, const char* key, std::size_t limit) {
  if (text.size() <= limit) return {};
  return make_error("The release description's \"" + std::string(key) + "\" is longer than " +
                    std::to_string(limit) + " characters");
}

Result<std::optional<std::string>> optional_text(const Json& object, const char* key, std::size_t limit) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string())
    return make_error("The release description's \"" + std::string(key) + "\" is not a text");
  const auto& text = it->get_ref<const std::string&>();
  if (auto fits = within_length(text, key, limit); !fits) return Error{fits.error()};
  return std::optional<std::string>(text);
}

Result<std::string> required_text(const Json& object, const std::string& where, const char* key,
                                  std::size_t limit) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) {
    return make_error("The release description has no \"" + std::string(key) + "\" text" + where);
  }
  const auto& text = it->get_ref<const std::string&>();
  if (auto fits = within_length(text, key, limit); !fits) return Error{fits.error()};
  return text;
}

// Reads `count` decimal digits at `at` as a number within [low, high]; moves `at` past them.
bool number_at(std::string_view text, std::size_t& at, int count, int low, int high) {
  if (text.size() - at < static_cast<std::size_t>(count)) return false;
  int value = 0;
  for (int i = 0; i < count; ++i) {
    const char c = text[at + static_cast<std::size_t>(i)];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  at += static_cast<std::size_t>(count);
  return low <= value && value <= high;
}

bool char_at(std::string_view text, std::size_t& at, std::string_view allowed) {
  if (at >= text.size() || allowed.find(text[at]) == std::string_view::npos) return false;
  ++at;
  return true;
}

// RFC 3339 date-time: 2024-05-01T12:30:00.5+02:00, read once from left to right.
bool is_rfc3339(std::string_view text) {
  std::size_t at = 0;
  if (!number_at(text, at, 4, 0, 9999) || !char_at(text, at, "-") || !number_at(text, at, 2, 1, 12) ||
      !char_at(text, at, "-") || !number_at(text, at, 2, 1, 31) || !char_at(text, at, "Tt ") ||
      !number_at(text, at, 2, 0, 23) || !char_at(text, at, ":") || !number_at(text, at, 2, 0, 59) ||
      !char_at(text, at, ":") || !number_at(text, at, 2, 0, 60)) {
    return false;
  }
  if (at < text.size() && text[at] == '.') {
    const std::size_t first = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == first) return false;
  }
  if (char_at(text, at, "Zz")) return at == text.size();
  return char_at(text, at, "+-") && number_at(text, at, 2, 0, 23) && char_at(text, at, ":") &&
         number_at(text, at, 2, 0, 59) && at == text.size();
}

// The description as JSON, or nullopt with `too_deep` set when it nests deeper than kMaxNesting. Values
// below the limit are dropped while parsing, so a deep document costs no more than a flat one.
std::optional<Json> parse_bounded(std::string_view text, bool& too_deep) {
  too_deep = false;
  Json::parser_callback_t keep = [&too_deep](int depth, Json::parse_event_t, Json&) {
    if (depth <= kMaxNesting) return true;
    too_deep = true;
    return false;
  };
  Json raw = Json::parse(text, keep, /*allow_exceptions=*/false);
  if (raw.is_discarded() || too_deep) return std::nullopt;
  return raw;
}

}  // namespace

std::string current_platform_key() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
  utsname machine{};
  ::uname(&machine);
  return std::string("linux-") + machine.machine;
#endif
}

Result<Release> parse_release(std::string_view text, std::string_view platform) {
  bool too_deep = false;
  auto parsed_json = parse_bounded(text, too_deep);
  if (too_deep)
    return make_error("The release description nests deeper than " + std::to_string(kMaxNesting) + " levels");
  if (!parsed_json) return make_error("The release description is not valid JSON");
  Json raw = std::move(*parsed_json);
  if (!raw.is_object()) return make_error("The release description is not a JSON object");

  Release release;
  auto version = required_text(raw, "", "version", kMaxVersionLength);
  if (!version) return make_error(version.error());
  release.version_text = std::move(*version);
  auto parsed = parse_semver(release.version_text);
  if (!parsed) {
    return make_error("The release description's version \"" + release.version_text +
                      "\" is not a semantic version: " + parsed.error());
  }
  release.version = std::move(*parsed);

  auto notes = optional_text(raw, "notes", kMaxNotesLength);
  if (!notes) return make_error(notes.error());
  release.notes = std::move(*notes);
  auto date = optional_text(raw, "pub_date", kMaxDateLength);
  if (!date) return make_error(date.error());
  if (*date && !is_rfc3339(**date)) {
    return make_error("The release description's pub_date \"" + **date + "\" is not an RFC 3339 date");
  }
  release.pub_date = std::move(*date);

  auto platforms = raw.find("platforms");
  if (platforms == raw.end() || !platforms->is_object()) {
    return make_error("The release description has no \"platforms\" object");
  }
  const std::string key(platform);
  auto entry = platforms->find(key);
  if (entry == platforms->end() || !entry->is_object()) {
    return make_error("The release description has no package for platform " + key);
  }
  const std::string where = " for platform " + key;
  auto url = required_text(*entry, where, "url", kMaxUrlLength);
  if (!url) return make_error(url.error());
  release.url = std::move(*url);
  auto signature = required_text(*entry, where, "signature", kMaxSignatureLength);
  if (!signature) return make_error(signature.error());
  release.signature = std::move(*signature);

  release.raw = std::move(raw);
  return release;
}

}  // namespace fw::updater
