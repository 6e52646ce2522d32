#pragma once

// The GTK 3 + WebKitGTK backend of the framework. This header carries no toolkit type, so that the process
// entry can choose the backend without seeing GTK.

#include <filesystem>
#include <memory>

#include "framework/backend.h"

namespace fw::gtk {

struct GtkBackendOptions {
  // Lets WebKitWebDriver drive the `main` window. Honoured only by builds with the test hooks on; a release
  // build has no automation code at all.
  bool automation = false;
  // Where the page extension is (page_bytes.h); empty: the folder beside the executable.
  std::filesystem::path page_extension_dir;
};

std::unique_ptr<fw::Backend> make_backend(GtkBackendOptions options = {});

}  // namespace fw::gtk
