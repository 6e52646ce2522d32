#pragma once

#include <string>
#include <string_view>

namespace fw::gtk {

// The content type a file is served with, as the desktop's shared MIME database names it by the file's name
// (letter case ignored). Module scripts are only run when served as JavaScript, which the database knows.
// A name it does not know is served as opaque bytes.
std::string mime_type_for_path(std::string_view path);

}  // namespace fw::gtk
