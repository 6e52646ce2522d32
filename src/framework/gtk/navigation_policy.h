#pragma once

#include <webkit2/webkit2.h>

namespace fw::gtk {

// Keeps the view on the local origin: navigations elsewhere and requests for new windows are refused.
void keep_view_on_local_origin(WebKitWebView* view);

}  // namespace fw::gtk
