#pragma once

// WebDriver automation, built only with the test hooks: a release build has none of it.
#ifdef QUELLARY_TEST_HOOKS

#include <webkit2/webkit2.h>

#include <memory>
#include <string_view>

namespace fw::gtk {

class WindowSet;

// The window that WebDriver sessions drive; its view is built for automation.
inline constexpr const char* kAutomatedWindow = "main";

// Lets WebKitWebDriver start sessions on a context while it lives: sessions match the application name
// "quellary" and the program's version, and drive the view of the `main` window.
class Automation {
 public:
  Automation(WebKitWebContext* context, WindowSet& windows, std::string_view version);
  // Sessions that are still open find no window after this.
  ~Automation();
  Automation(const Automation&) = delete;
  Automation& operator=(const Automation&) = delete;

  struct Target;

 private:
  WebKitWebContext* context_;
  std::shared_ptr<Target> target_;
  gulong handler_ = 0;
};

}  // namespace fw::gtk

#endif
