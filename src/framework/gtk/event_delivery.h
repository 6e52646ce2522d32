#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace fw::gtk {

// Hands one event to the page in `view`. The name and the payload's JSON text travel as the arguments of a
// constant function, so nothing the payload holds can become script. A page without listeners ignores it.
void deliver_event_to_page(WebKitWebView* view, const std::string& event, const std::string& payload_json);

}  // namespace fw::gtk
