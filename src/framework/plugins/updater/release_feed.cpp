#include "framework/plugins/updater/release_feed.h"

#include <sys/utsname.h>

#include <regex>

namespace fw::updater {
namespace {

Result<std::optional<std::string>> optional_text(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string())
    return make_error("The release description's \"" + std::string(key) + "\" is not a text");
  return std::optional<std::string>(it->get<std::string>());
}

Result<std::string> required_text(const Json& object, const std::string& where, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) {
    return make_error("The release description has no \"" + std::string(key) + "\" text" + where);
  }
  return it->get<std::string>();
}

bool is_rfc3339(const std::string& text) {
  static const std::regex form(
      R"(\d{4}-(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01])[Tt ]([01]\d|2[0-3]):[0-5]\d:([0-5]\d|60)(\.\d+)?([Zz]|[+-]([01]\d|2[0-3]):[0-5]\d))");
  return std::regex_match(text, form);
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
  Json raw = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (raw.is_discarded()) return make_error("The release description is not valid JSON");
  if (!raw.is_object()) return make_error("The release description is not a JSON object");

  Release release;
  auto version = required_text(raw, "", "version");
  if (!version) return make_error(version.error());
  release.version_text = std::move(*version);
  auto parsed = parse_semver(release.version_text);
  if (!parsed) {
    return make_error("The release description's version \"" + release.version_text +
                      "\" is not a semantic version: " + parsed.error());
  }
  release.version = std::move(*parsed);

  auto notes = optional_text(raw, "notes");
  if (!notes) return make_error(notes.error());
  release.notes = std::move(*notes);
  auto date = optional_text(raw, "pub_date");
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
  auto url = required_text(*entry, where, "url");
  if (!url) return make_error(url.error());
  release.url = std::move(*url);
  auto signature = required_text(*entry, where, "signature");
  if (!signature) return make_error(signature.error());
  release.signature = std::move(*signature);

  release.raw = std::move(raw);
  return release;
}

}  // namespace fw::updater
