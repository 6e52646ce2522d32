#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "framework/gtk/gobject_ptr.h"

namespace fw::gtk {

// What every page gets before its own scripts: the command channel's script, the drag-area script, then the
// given scripts in their order, all at document start in the top frame. Each window has a content manager of
// its own (a message tells only which manager it came through, so that is how a call knows its window), all
// set up alike. `local_file_base` is where the program's pages find local files for media elements (empty:
// nowhere); the channel's script hands it to them.
class PageSetup {
 public:
  PageSetup(const std::vector<std::string>& page_scripts, const std::string& local_file_base);

  GObjectPtr<WebKitUserContentManager> make_content_manager() const;

 private:
  std::vector<UserScriptPtr> scripts_;
};

}  // namespace fw::gtk
