#include "framework/gtk/navigation_policy.h"

#include <cstdio>

#include "framework/gtk/page_origin.h"

namespace fw::gtk {
namespace {

const char* requested_uri(WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  return request ? webkit_uri_request_get_uri(request) : nullptr;
}

gboolean decide(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      const char* uri = requested_uri(decision);
      if (uri && navigation_allowed(uri)) return FALSE;  // WebKit's default: go ahead
      std::fprintf(stderr, "[gtk] refused navigation to %s\n", uri ? uri : "(no address)");
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      const char* uri = requested_uri(decision);
      std::fprintf(stderr, "[gtk] refused a new window for %s\n", uri ? uri : "(no address)");
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

void keep_view_on_local_origin(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide), nullptr);
}

}  // namespace fw::gtk
