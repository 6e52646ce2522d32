/*
 * Turns the text of a request head into a method, a target and a list of headers, or refuses it as
 * a whole. parse_request_head cuts lines off one shared view with next_line, checks each part
 * against the small character tests, and copies a part into the result only after its test has
 * passed. The result therefore owns its strings and may outlive the input.
 */
#include "framework/gtk/http_request_head.h"

#include <algorithm>

namespace fw::gtk {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_token_char);
}

// Visible ASCII and anything above it in a target; no spaces or control characters.
bool is_target(std::string_view text) {
  // The cast matters where char is signed: a byte such as 0xC3 would otherwise be negative and
  // fail the comparison.
  return !text.empty() && text.front() == '/' && std::all_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) > 0x20 && c != 0x7f;
  });
}

bool is_field_value(std::string_view text) {
  // An empty value passes. A bare CR or LF is refused here, since lines are split only at the
  // pair.
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u == '\t' || (u >= 0x20 && u != 0x7f);
  });
}

std::string_view without_padding(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

// Cuts the first line off `rest`. The last line may lack its CR LF; one that ends with it leaves
// `rest` empty, so no extra empty line follows.
std::optional<std::string_view> next_line(std::string_view& rest) {
  if (rest.empty()) return std::nullopt;
  const auto end = rest.find(kLineEnd);
  std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + kLineEnd.size());
  return line;
}

}  // namespace

std::optional<std::string_view> HttpRequestHead::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return std::string_view(value);
  }
  return std::nullopt;
}

std::optional<HttpRequestHead> parse_request_head(std::string_view head) {
  std::string_view rest = head;
  const auto request_line = next_line(rest);
  if (!request_line) return std::nullopt;
  const auto first_space = request_line->find(' ');
  const auto second_space = request_line->rfind(' ');
  // "GET /a HTTP/1.1" has its spaces at 3 and 6, so the target is the 2 characters from 4. A
  // further space lands inside the target, which is_target refuses.
  if (first_space == std::string_view::npos || second_space == first_space) return std::nullopt;
  HttpRequestHead parsed;
  const std::string_view method = request_line->substr(0, first_space);
  const std::string_view target = request_line->substr(first_space + 1, second_space - first_space - 1);
  const std::string_view version = request_line->substr(second_space + 1);
  if (!is_token(method) || !is_target(target) || (version != "HTTP/1.1" && version != "HTTP/1.0")) {
    return std::nullopt;
  }
  parsed.method = method;
  parsed.target = target;

  while (auto line = next_line(rest)) {
    const auto colon = line->find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    // Not trimmed, so "Host : x" fails as a token.
    const std::string_view name = line->substr(0, colon);
    const std::string_view value = without_padding(line->substr(colon + 1));
    // A name that starts with white space continues the line before (obsolete folding): refused.
    if (!is_token(name) || !is_field_value(value)) return std::nullopt;
    std::string key = lower(name);
    // Two of them would let two readers of one request see different ones.
    if ((key == "host" || key == "range") && parsed.header(key)) return std::nullopt;
    parsed.headers.emplace_back(std::move(key), std::string(value));
  }
  return parsed;
}

}  // namespace fw::gtk
