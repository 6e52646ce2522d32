/*
 * Carries a window's configuration over to the WebKit settings object of its view, and switches
 * one engine feature found by its identifier. Both functions change the object the view already
 * holds, so nothing has to be set back on the view.
 */
#include "framework/gtk/view_settings.h"

#include <string_view>

namespace fw::gtk {

void apply_view_settings(WebKitWebView* view, const WindowConfig& config, bool developer_build) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  // An unset `devtools` counts as true, but can only narrow: outside a developer build the result
  // is false either way.
  webkit_settings_set_enable_developer_extras(settings, developer_build && config.devtools.value_or(true));
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, developer_build);
  if (config.javascript_disabled) webkit_settings_set_enable_javascript(settings, FALSE);
  if (config.user_agent) webkit_settings_set_user_agent(settings, config.user_agent->c_str());
}

void set_hidden_timer_throttling(WebKitWebView* view, bool throttled) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    // If this WebKit lists no such feature, nothing matches and the settings stay as they are.
    if (std::string_view(webkit_feature_get_identifier(feature)) == "HiddenPageDOMTimerThrottling") {
      webkit_settings_set_feature_enabled(settings, feature, throttled ? TRUE : FALSE);
    }
  }
  // The list is the caller's to release, and only after the loop, which uses features out of it.
  webkit_feature_list_unref(features);
}

}  // namespace fw::gtk
