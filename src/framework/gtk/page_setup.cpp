/*
 * Prepares the WebKit content manager that a window's page runs with. The constructor wraps the
 * given page scripts once, and make_content_manager adds those same objects to each new manager,
 * after two scripts generated for that window's page key. It then registers the two message
 * channels.
 */
#include "framework/gtk/page_setup.h"

#include <utility>

#include "framework/gtk/bridge_protocol.h"

namespace fw::gtk {
namespace {

// The two null lists set no address limits, so a script runs whatever page the top frame loads.
// Subframes do not get it, nor the page key inside the generated ones.
UserScriptPtr document_start_script(const std::string& source) {
  return UserScriptPtr(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
}

}  // namespace

PageSetup::PageSetup(const std::vector<std::string>& page_scripts, std::string local_file_base)
    : local_file_base_(std::move(local_file_base)) {
  for (const auto& script : page_scripts) scripts_.push_back(document_start_script(script));
}

GObjectPtr<WebKitUserContentManager> PageSetup::make_content_manager(std::string_view page_key) const {
  auto content = adopt(webkit_user_content_manager_new());
  for (const auto& source : {bridge_page_script(local_file_base_, page_key), frame_page_script(page_key)}) {
    const auto script = document_start_script(source);
    // The manager takes its own reference, so the local one may go at the end of each turn.
    webkit_user_content_manager_add_script(content.get(), script.get());
  }
  for (const auto& script : scripts_) webkit_user_content_manager_add_script(content.get(), script.get());
  const std::string channel(kChannelName);
  // The null world name means the page's own script world, so handlers are visible to scripts
  // injected there.
  webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), channel.c_str(),
                                                                         nullptr);
  const std::string frame_channel(kFrameChannelName);
  webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), frame_channel.c_str(),
                                                                         nullptr);
  return content;
}

}  // namespace fw::gtk
