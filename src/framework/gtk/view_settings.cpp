#include "framework/gtk/view_settings.h"

namespace fw::gtk {

void apply_view_settings(WebKitWebView* view, const WindowConfig& config, bool developer_build) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, developer_build && config.devtools.value_or(true));
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, developer_build);
  if (config.javascript_disabled) webkit_settings_set_enable_javascript(settings, FALSE);
  if (config.user_agent) webkit_settings_set_user_agent(settings, config.user_agent->c_str());
}

}  // namespace fw::gtk
