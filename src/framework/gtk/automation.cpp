/*
 * Lets WebDriver sessions started on a web context drive an existing window instead of opening
 * one. When a session starts, it is given the program's name and version, and a second handler is
 * connected to it that answers its request for a view from the window set. Both handlers reach the
 * window set through one shared target, which can outlive the Automation object.
 */
#include "framework/gtk/automation.h"

#ifdef QUELLARY_TEST_HOOKS

#include <cstdio>
#include <string>

#include "framework/gtk/window_set.h"

namespace fw::gtk {

// Zero version parts and a null window set are valid states, the latter meaning that the
// Automation object is gone.
struct Automation::Target {
  WindowSet* windows = nullptr;
  unsigned major = 0, minor = 0, micro = 0;
};

namespace {

using TargetRef = std::shared_ptr<Automation::Target>;

// Each signal connection holds its own reference to the target, given back when the connection goes.
gpointer hold(const TargetRef& target) { return std::make_unique<TargetRef>(target).release(); }
void let_go(gpointer data, GClosure*) { std::unique_ptr<TargetRef>(static_cast<TargetRef*>(data)).reset(); }
const Automation::Target& target_of(gpointer data) { return **static_cast<TargetRef*>(data); }

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  const auto& target = target_of(data);
  WebKitWebView* view = target.windows ? target.windows->view(kAutomatedWindow) : nullptr;
  if (!view)
    std::fprintf(stderr, "[gtk] WebDriver asked for a window, but window %s is gone\n", kAutomatedWindow);
  return view;  // the window set keeps its reference
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  const auto& target = target_of(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "quellary");
  webkit_application_info_set_version(info, target.major, target.minor, target.micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect_data(session, "create-web-view", G_CALLBACK(on_create_web_view),
                        hold(*static_cast<TargetRef*>(data)), let_go, GConnectFlags{});
}

}  // namespace

Automation::Automation(WebKitWebContext* context, WindowSet& windows, std::string_view version)
    : context_(context), target_(std::make_shared<Target>()) {
  target_->windows = &windows;
  // The copy supplies the terminating null that a string_view lacks. Parsing stops at the first
  // mismatch and leaves later parts at 0, so "2.5-beta" gives 2, 5, 0.
  std::sscanf(std::string(version).c_str(), "%u.%u.%u", &target_->major, &target_->minor, &target_->micro);
  webkit_web_context_set_automation_allowed(context_, TRUE);
  handler_ = g_signal_connect_data(context_, "automation-started", G_CALLBACK(on_automation_started),
                                   hold(target_), let_go, GConnectFlags{});
}

// Open sessions still hold the target, so clearing its pointer makes their later view requests
// return null. The context must still be alive here.
Automation::~Automation() {
  target_->windows = nullptr;
  g_signal_handler_disconnect(context_, handler_);
}

}  // namespace fw::gtk

#endif
