/*
 * Vets an address in two steps and hands the desktop's opener the checked, trimmed copy, so the
 * caller's raw text goes no further than the check.
 */
#include "shell/browser_opener.h"

#include "platform/text/white_space.h"

namespace quellary::shell {
namespace {

bool is_forbidden_byte(unsigned char byte) {
  switch (byte) {
    case '"':
    case '&':
    case '<':
    case '>':
    case '^':
    case '|':
      return true;
    default:
      // The byte is unsigned, so the bytes of a UTF-8 sequence, 0x80 and up, pass here, and so
      // does 0x7F.
      return byte < 0x20;
  }
}

}  // namespace

fw::Result<std::string> checked_browser_url(std::string_view url) {
  const std::string_view trimmed = platform::trim_white_space(url);
  if (!trimmed.starts_with("http://") && !trimmed.starts_with("https://"))
    return fw::make_error("Only http(s) URLs are allowed");
  for (const char c : trimmed) {
    if (is_forbidden_byte(static_cast<unsigned char>(c)))
      return fw::make_error("URL contains forbidden characters");
  }
  return std::string(trimmed);
}

fw::Status open_in_browser(std::string_view url, const std::string& opener) {
  auto checked = checked_browser_url(url);
  if (!checked) return fw::make_error(checked.error());
  return platform::open_with_desktop(*checked, opener);
}

}  // namespace quellary::shell
