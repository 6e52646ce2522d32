/*
 * Reduces a page address to a normalised origin string and decides from that string whether a
 * navigation may go ahead. Two exact about: addresses pass at once; the rest go through origin_of,
 * and is_local_origin judges the result. An address that does not parse is treated like one
 * without a host, so the decision needs no error path.
 */
#include "framework/gtk/page_origin.h"

#include <algorithm>
#include <cctype>

#include "framework/command.h"
#include "framework/gtk/gobject_ptr.h"

namespace fw::gtk {
namespace {

// A scheme's own port is left out of its origins, as the web view does.
int default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return -1;
}

}  // namespace

std::string origin_of(std::string_view uri) {
  const std::string text(uri);
  GUriPtr parsed(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!parsed) return "null";
  const char* host = g_uri_get_host(parsed.get());
  if (!host || !*host) return "null";

  std::string scheme = g_uri_get_scheme(parsed.get());
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string origin = scheme + "://";
  const std::string_view host_text(host);
  if (host_text.find(':') != std::string_view::npos) {
    origin += "[" + std::string(host_text) + "]";  // an IPv6 literal keeps its brackets
  } else {
    origin += host_text;
  }
  if (const int port = g_uri_get_port(parsed.get()); port != -1 && port != default_port(scheme)) {
    origin += ":" + std::to_string(port);
  }
  return origin;
}

bool navigation_allowed(std::string_view uri) {
  // These have no host, so origin_of would give "null" for them; they must be matched first.
  if (uri == "about:blank" || uri == "about:srcdoc") return true;
  return is_local_origin(origin_of(uri));
}

}  // namespace fw::gtk
