#pragma once

// The head of an HTTP/1.x request (RFC 9112), read strictly: the loopback endpoint answers only the web
// view's own media requests, so anything unusual is refused rather than guessed at.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fw::gtk {

struct HttpRequestHead {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case, values without padding

  // The value of the header of that (lower-case) name; nullopt when the request has none.
  std::optional<std::string_view> header(std::string_view name) const;
};

// `head` is everything before the empty line that ends the head; its lines end with CR LF. nullopt for a
// malformed request line or header line, a folded header, or a second Host or Range header.
std::optional<HttpRequestHead> parse_request_head(std::string_view head);

}  // namespace fw::gtk
