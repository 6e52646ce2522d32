#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "framework/backend.h"
#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/gui_queue.h"

namespace fw::gtk {

// The native end of the command channel: turns a page's message into a CommandCall for the host and carries
// the answer back to the page that asked. Raw bytes travel both ways as base64 text (see bridge_protocol.h).
// The host may answer on any thread; the answer is handed to WebKit on the GUI thread, exactly once, and only
// while the calling window still exists.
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

 private:
  struct Pending {
    std::string label;
    ScriptReplyPtr reply;
    GObjectPtr<JSCContext> context;
  };
  // Lives on the GUI thread; answers reach it through a weak reference, so a late one finds nothing.
  struct Calls {
    std::map<std::uint64_t, Pending> pending;
    std::uint64_t next_id = 1;
  };

  struct PageAnswer;
  static PageAnswer prepare(const CommandReply& reply);
  static void answer(Pending& call, const PageAnswer& ready);

  BackendHost& host_;
  std::shared_ptr<GuiQueue> queue_;
  std::shared_ptr<Calls> calls_ = std::make_shared<Calls>();
};

}  // namespace fw::gtk
