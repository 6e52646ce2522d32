#include "framework/gtk/mime_types.h"

#include <gio/gio.h>

#include "framework/gtk/gobject_ptr.h"

namespace fw::gtk {

std::string mime_type_for_path(std::string_view path) {
  const std::string name(path);
  GCharPtr type(g_content_type_guess(name.c_str(), nullptr, 0, nullptr));
  GCharPtr mime(type ? g_content_type_get_mime_type(type.get()) : nullptr);
  if (!mime) return "application/octet-stream";
  // The database still names scripts by a type that the web has made obsolete (RFC 9239).
  if (std::string_view(mime.get()) == "application/javascript") return "text/javascript";
  return mime.get();
}

}  // namespace fw::gtk
