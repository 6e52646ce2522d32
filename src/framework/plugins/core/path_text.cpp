/*
 * Works out paths purely from their characters. join and resolve only assemble a string and leave
 * the cleaning to normalize, while extension builds on basename, so both agree on what the last
 * name is.
 */
#include "framework/plugins/core/path_text.h"

namespace fw::plugins::path_text {
namespace {

// The path without its trailing separators, the root staying "/".
std::string_view trim_trailing(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string normalize(std::string_view path) {
  const bool absolute = is_absolute(path);
  // The names kept so far, used as a stack of views into the caller's text; they are copied only
  // when the result is built.
  std::vector<std::string_view> names;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const auto name = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      // A ".." removes a real name but never another "..", so "a/../../b" becomes "../b". With
      // nothing to remove, an absolute path drops it: "/../a" becomes "/a".
      if (!names.empty() && names.back() != "..") {
        names.pop_back();
      } else if (!absolute) {
        names.push_back(name);
      }
      continue;
    }
    names.push_back(name);
  }
  std::string result = absolute ? "/" : "";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) result += '/';
    result += names[i];
  }
  return result.empty() ? "." : result;
}

std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize(joined);
}

std::string resolve(const std::vector<std::string>& parts, std::string_view base) {
  std::string path;
  // Walks from the last part backwards and stops once the path is absolute, as earlier parts no
  // longer matter: "/a", "/b", "c" gives "/b/c" without looking at "/a".
  for (auto it = parts.rbegin(); it != parts.rend() && !is_absolute(path); ++it) {
    if (it->empty()) continue;
    path = path.empty() ? *it : *it + "/" + path;
  }
  if (!is_absolute(path)) path = std::string(base) + "/" + path;
  return normalize(path);
}

std::string dirname(std::string_view path) {
  path = trim_trailing(path);
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // A slash at index 0 is kept, so "/a" gives "/". Trimming again handles doubled separators:
  // "/a//b" gives "/a".
  return std::string(trim_trailing(path.substr(0, slash == 0 ? 1 : slash)));
}

std::optional<std::string> basename(std::string_view path, std::string_view suffix) {
  path = trim_trailing(path);
  if (path.empty() || path == "/") return std::nullopt;
  // Without a slash rfind returns npos, and adding 1 wraps to 0, which takes the whole path as the
  // name.
  std::string_view name = path.substr(path.rfind('/') + 1);
  if (!suffix.empty() && name.size() > suffix.size() && name.ends_with(suffix)) {
    name.remove_suffix(suffix.size());
  }
  return std::string(name);
}

std::optional<std::string> extension(std::string_view path) {
  const auto name = basename(path);
  if (!name) return std::nullopt;
  const auto dot = name->rfind('.');
  // The three tests refuse "name", ".profile" and "name." in that order; "a.tar.gz" gives "gz".
  if (dot == std::string::npos || dot == 0 || dot + 1 == name->size()) return std::nullopt;
  return name->substr(dot + 1);
}

}  // namespace fw::plugins::path_text
