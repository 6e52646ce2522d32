#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"

namespace quellary::platform {

struct LinkSchemeHandler {
  std::string scheme;    // e.g. "quellary"
  std::string app_id;    // names the desktop entry
  std::string app_name;  // shown by the desktop's "open with" lists
  std::filesystem::path executable;
};

// Registers the executable, for the current user, as the program that opens links of the scheme: writes a
// desktop entry into the user's applications folder ($XDG_DATA_HOME/applications) that starts it with the
// link, then makes it the default handler with xdg-mime.
base::Status register_link_scheme(const LinkSchemeHandler& handler);

// The Exec value that starts `executable` with the link: the path quoted by the desktop-entry rules, then %u.
std::string desktop_entry_exec(const std::filesystem::path& executable);

}  // namespace quellary::platform
