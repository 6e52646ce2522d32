/*
 * Splits an absolute URL into its parts and joins them again. The parser cuts the fragment, query
 * and path off the end in turn, then divides what is left into host and port. Scheme and host are
 * lower-cased; the other texts are kept as written, with no percent-decoding.
 */
#include "framework/url.h"

#include <algorithm>
#include <cctype>

namespace fw {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool valid_scheme(std::string_view scheme) {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front()))) return false;
  return std::all_of(scheme.begin(), scheme.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
}

bool valid_host(std::string_view host) {
  if (host.empty()) return false;
  return std::none_of(host.begin(), host.end(), [](unsigned char c) {
    return c <= ' ' || c == 0x7f || c == '/' || c == '\\' || c == '?' || c == '#' || c == '@';
  });
}

}  // namespace

Result<Url> parse_url(std::string_view text) {
  auto fail = [&](std::string_view why) {
    return make_error("Not a valid URL (" + std::string(why) + "): " + std::string(text));
  };
  const auto colon = text.find("://");
  if (colon == std::string_view::npos) return fail("no scheme and authority");
  Url url;
  if (!valid_scheme(text.substr(0, colon))) return fail("bad scheme");
  url.scheme = lower(text.substr(0, colon));
  auto rest = text.substr(colon + 3);

  // The fragment goes first, since it may hold a '?', and the query before the path, since it may
  // hold a '/': when the rest is "h?x=/a", the host is "h" and the path stays "/".
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (auto question = rest.find('?'); question != std::string_view::npos) {
    url.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  const auto slash = rest.find('/');
  auto authority = rest.substr(0, slash);
  if (slash != std::string_view::npos) url.path = std::string(rest.substr(slash));
  // Searched in the authority alone, so an '@' in a path or query is accepted.
  if (authority.find('@') != std::string_view::npos) return fail("user information is not supported");

  std::string_view host = authority;
  std::optional<std::string_view> port;
  // An IPv6 literal has colons of its own, so the port is sought after the bracket: "[::1]:80"
  // gives host "[::1]" and port "80".
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return fail("unclosed IPv6 literal");
    host = authority.substr(0, close + 1);
    auto after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return fail("text after the IPv6 literal");
      port = after.substr(1);
    }
  } else if (auto port_colon = authority.rfind(':'); port_colon != std::string_view::npos) {
    host = authority.substr(0, port_colon);
    port = authority.substr(port_colon + 1);
  }
  if (!valid_host(host)) return fail("bad host");
  url.host = lower(host);
  // An empty port, as in "h:/", counts as none, and to_string then leaves out the colon.
  if (port && !port->empty()) {
    // Five digits at most keep stoul in range; 70000 passes here and fails the next test.
    if (port->size() > 5 ||
        !std::all_of(port->begin(), port->end(), [](unsigned char c) { return std::isdigit(c); }))
      return fail("bad port");
    const unsigned long value = std::stoul(std::string(*port));
    if (value > 65535) return fail("port out of range");
    url.port = static_cast<std::uint16_t>(value);
  }
  return url;
}

std::string Url::to_string() const {
  std::string text = scheme + "://" + host;
  if (port) text.append(":").append(std::to_string(*port));
  text += path;
  // A query that is present but empty keeps its "?", so a URL ending in "/?" prints with that
  // ending.
  if (query) text += "?" + *query;
  if (fragment) text += "#" + *fragment;
  return text;
}

}  // namespace fw
