#pragma once

#include <string_view>

namespace fw::gtk {

// The content type an embedded file is served with, chosen by its extension (letter case ignored). Module
// scripts are only run when served as JavaScript, so the table must know every kind of file the web build
// writes. Unknown extensions are served as opaque bytes.
std::string_view mime_type_for_path(std::string_view path);

}  // namespace fw::gtk
