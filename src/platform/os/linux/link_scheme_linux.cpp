#include <fstream>
#include <system_error>

#include "platform/os/known_folders.h"
#include "platform/os/link_scheme.h"
#include "platform/os/os_error.h"
#include "platform/os/process.h"

namespace quellary::platform {
namespace {

// A desktop-entry string value may not hold a line break; anything else is kept.
bool fits_one_line(const std::string& text) { return text.find_first_of("\r\n") == std::string::npos; }

}  // namespace

std::string desktop_entry_exec(const std::filesystem::path& executable) {
  // Inside the quotes of an Exec argument, ", `, $ and \ take a backslash; % is doubled because it starts a
  // field code. The value as a whole is a desktop-entry string, where a backslash is written twice.
  std::string quoted = "\"";
  for (char c : executable.string()) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (char c : quoted) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value + " %u";
}

base::Status register_link_scheme(const LinkSchemeHandler& handler) {
  if (!fits_one_line(handler.executable.string()) || !fits_one_line(handler.app_name)) {
    return base::make_error("The program's path or name cannot be written into a desktop entry");
  }
  auto data_dir = local_app_data_dir();
  if (!data_dir) return base::make_error("The user's data folder is unknown");
  const auto applications = *data_dir / "applications";
  std::error_code ec;
  std::filesystem::create_directories(applications, ec);
  if (ec) return base::make_error("Cannot create " + applications.string() + ": " + os_error_text(ec));

  const std::string entry_name = handler.app_id + "-" + handler.scheme + "-handler.desktop";
  const std::string mime_type = "x-scheme-handler/" + handler.scheme;
  const auto entry_path = applications / entry_name;
  {
    std::ofstream entry(entry_path, std::ios::trunc);
    entry << "[Desktop Entry]\n"
          << "Type=Application\n"
          << "Name=" << handler.app_name << "\n"
          << "Exec=" << desktop_entry_exec(handler.executable) << "\n"
          << "Terminal=false\n"
          << "NoDisplay=true\n"
          << "MimeType=" << mime_type << ";\n";
    entry.flush();
    if (!entry) return base::make_error("Cannot write " + entry_path.string());
  }

  auto outcome = run_to_completion(Command{"xdg-mime", {"default", entry_name, mime_type}});
  if (!outcome) return base::make_error("Cannot run xdg-mime: " + outcome.error());
  if (!outcome->succeeded())
    return base::make_error("xdg-mime could not make the entry the default: " + outcome->err);
  return {};
}

}  // namespace quellary::platform
