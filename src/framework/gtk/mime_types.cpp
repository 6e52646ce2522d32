#include "framework/gtk/mime_types.h"

#include <gio/gio.h>

#include "framework/gtk/gobject_ptr.h"

namespace fw::gtk {

std::string mime_type_for_path(std::string_view path) {
  const std::string name(path);
  GCharPtr type(g_content_type_guess(name.c_str(), nullptr, 0, nullptr));
  GCharPtr mime(type ? g_content_type_get_mime_type(type.get()) : nullptr);
  return mime ? std::string(mime.get()) : std::string("application/octet-stream");
}

}  // namespace fw::gtk
