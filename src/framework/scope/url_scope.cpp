/*
 * Compiles the URL patterns of scope entries into two glob lists and judges a URL by matching its
 * whole text against them, denied patterns first.
 */
#include "framework/scope/url_scope.h"

#include <algorithm>

namespace fw::scope {
namespace {

std::vector<Glob> url_globs(std::span<const Json> entries) {
  std::vector<Glob> globs;
  for (const auto& entry : entries) {
    if (!entry.is_object()) continue;
    auto url = entry.find("url");
    if (url == entry.end() || !url->is_string()) continue;
    if (auto glob = Glob::compile(url->get<std::string>())) globs.push_back(std::move(*glob));
  }
  return globs;
}

bool any_matches(const std::vector<Glob>& globs, std::string_view text) {
  return std::any_of(globs.begin(), globs.end(), [&](const Glob& g) { return g.matches(text); });
}

}  // namespace

UrlScope UrlScope::from_entries(std::span<const Json> allowed, std::span<const Json> denied) {
  UrlScope scope;
  scope.allowed_ = url_globs(allowed);
  scope.denied_ = url_globs(denied);
  return scope;
}

bool UrlScope::allows(std::string_view url) const {
  // With no allowed pattern, nothing is inside.
  return !any_matches(denied_, url) && any_matches(allowed_, url);
}

}  // namespace fw::scope
