/*
 * Passes an event's name and JSON text to a fixed script in the page as named arguments, once both
 * are known to fit in GVariant strings.
 */
#include "framework/gtk/event_delivery.h"

#include <cstdio>
#include <string_view>

#include "framework/gtk/bridge_protocol.h"

namespace fw::gtk {

void deliver_event_to_page(WebKitWebView* view, const std::string& event, const std::string& payload_json) {
  // GVariant strings must be UTF-8 without NUL; the core sends dumped JSON, so this only stops a broken
  // caller.
  const auto valid = [](const std::string& s) {
    return s.find('\0') == std::string::npos &&
           g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr);
  };
  if (!valid(event) || !valid(payload_json)) {
    std::fprintf(stderr, "[gtk] event dropped: its name or payload is not UTF-8 text\n");
    return;
  }
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
  // Each key becomes a variable the script body can read. The payload stays a string here and is
  // not parsed on this side.
  g_variant_builder_add(&arguments, "{sv}", "event", g_variant_new_string(event.c_str()));
  g_variant_builder_add(&arguments, "{sv}", "payload", g_variant_new_string(payload_json.c_str()));
  const std::string_view body = event_delivery_body();
  // The length is given because a string_view need not end in NUL. Without a callback, a failure
  // inside the page is not reported back.
  webkit_web_view_call_async_javascript_function(view, body.data(), static_cast<gssize>(body.size()),
                                                 g_variant_builder_end(&arguments), nullptr, nullptr, nullptr,
                                                 nullptr, nullptr);
}

}  // namespace fw::gtk
