/*
 * Folders go straight to the desktop opener; revealing a file tries the session bus first.
 */
#include "platform/os/file_manager.h"

namespace quellary::platform {

base::Status open_folder(const std::filesystem::path& folder, const std::string& opener) {
  return open_with_desktop(folder.string(), opener);
}

base::Status reveal_in_file_manager(const std::filesystem::path& file, const std::string& opener) {
  if (show_item_over_session_bus(file)) return {};
  // For /a/b.txt this opens /a, with nothing selected.
  return open_folder(file.parent_path(), opener);
}

}  // namespace quellary::platform
