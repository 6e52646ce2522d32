#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <vector>

#include "framework/gtk/gobject_ptr.h"

namespace fw::gtk {

// What every page gets before its own scripts: the command channel's script, the drag-area script, then the
// given scripts in their order, all at document start in the top frame. Each window has a content manager of
// its own (a message tells only which manager it came through, so that is how a call knows its window), all
// set up alike but for the page key of the channel's and the drag area's scripts, which is the window's own.
// `local_file_base` is where the program's pages find local files for media elements (empty: nowhere); the
// channel's script hands it to them.
class PageSetup {
 public:
  PageSetup(const std::vector<std::string>& page_scripts, std::string local_file_base);

  GObjectPtr<WebKitUserContentManager> make_content_manager(std::string_view page_key) const;

 private:
  std::string local_file_base_;
  std::vector<UserScriptPtr> scripts_;  // after the channel's and the drag area's
};

}  // namespace fw::gtk
