#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "framework/backend.h"
#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/gui_queue.h"

namespace fw::gtk {

// The native end of the command channel: turns a page's message into a CommandCall for the host and carries
// the answer back to the page that asked. Raw bytes take the byte path (page_bytes.h): a reply's bytes are
// handed to the page's process as a file to read, and a call's body stays with the page until a command
// copies it into its file. The host may answer on any thread; the answer is handed to WebKit on the GUI
// thread, exactly once, and only while the calling window still exists.
class CommandBridge {
 public:
  CommandBridge(BackendHost& host, std::shared_ptr<GuiQueue> queue);
  ~CommandBridge();
  CommandBridge(const CommandBridge&) = delete;
  CommandBridge& operator=(const CommandBridge&) = delete;

  // One message from a frame of the page shown in `view`, the web view of window `label`, whose top frame's
  // page script holds `page_key`. A message without that key came from another frame and is refused with the
  // gate's text. GUI thread.
  void receive(const std::string& label, WebKitWebView* view, std::string_view page_key, JSCValue* message,
               WebKitScriptMessageReply* reply);
  // The window is gone: its unanswered calls are released, and their late answers go nowhere. GUI thread.
  void forget_window(const std::string& label);

  // What the bridge keeps on the GUI thread; answers and bodies reach it through weak references, so that a
  // late one finds nothing.
  struct Calls;
  struct PageAnswer;

 private:
  BackendHost& host_;
  std::shared_ptr<GuiQueue> queue_;
  std::shared_ptr<Calls> calls_;
};

}  // namespace fw::gtk
