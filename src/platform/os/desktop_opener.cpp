/*
 * Packs opener and target into one Command; the detached spawn's status is returned unchanged.
 */
#include "platform/os/desktop_opener.h"

#include "platform/os/process.h"

namespace quellary::platform {

base::Status open_with_desktop(const std::string& target, const std::string& opener) {
  return spawn_detached(Command{opener, {target}});
}

}  // namespace quellary::platform
