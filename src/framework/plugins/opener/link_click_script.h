#pragma once

#include <string_view>

namespace fw::plugins::links {

// Sends the links that the user opens away from the page (a new-window target, or Ctrl or Shift held) and
// that lead to another origin over http:, https:, mailto: or tel: to the system's default program through
// "plugin:opener|open_url"; every other click is left to the page. Only a primary-button click without Meta
// or Alt that the page has not handled itself counts.
std::string_view link_click_script();

}  // namespace fw::plugins::links
