#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "framework/gtk/local_files.h"

namespace fw::gtk {

// Serves asset://localhost/ + the percent-encoded absolute path of a local file within the scope of `files`,
// with byte ranges, to the pages of the local origin only (judged by the address their view shows). The
// scheme counts as secure and answers cross-origin reads from the local origin, so that a page may fetch()
// a recording as well as show it.
void register_local_file_scheme(WebKitWebContext* context, std::shared_ptr<const LocalFiles> files);

}  // namespace fw::gtk
