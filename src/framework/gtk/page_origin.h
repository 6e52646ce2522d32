#pragma once

#include <string>
#include <string_view>

namespace fw::gtk {

// The origin of a page address, "scheme://host[:port]", as the framework compares it with the local origin.
// Addresses without a host (about:blank, data:) have the opaque origin "null".
std::string origin_of(std::string_view uri);

// Whether a frame may navigate to `uri`: the local origin, and the blank and srcdoc documents that frames
// start with. Everything else stays out of the web view.
bool navigation_allowed(std::string_view uri);

}  // namespace fw::gtk
