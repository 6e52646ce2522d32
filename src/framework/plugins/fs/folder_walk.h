#pragma once

#include <fcntl.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/os/linux/unique_fd.h"

// Reaching a path that was judged in its resolved form (absolute, no ".", no "..", no link) without trusting
// the names on the way a second time: the walk starts at the root and opens one component at a time with
// O_NOFOLLOW, each relative to the folder opened before it. A link that appears on the way after the
// judgement (a folder swapped for a link) stops the walk instead of being followed, so no swap can lead a
// read or a write anywhere else.
namespace fw::plugins::file_system {

// What a walk or an open gives back instead of a system error when a link stands where the judged path has a
// folder or a file: the path is no longer the one that was judged. No errno has this value.
inline constexpr int kLinkOnTheWay = -1;

enum class Missing { fail, create };

struct OpenedFolder {
  quellary::platform::UniqueFd fd;
  int error = 0;  // 0, an errno, or kLinkOnTheWay
};

// Opens the folder at `resolved`. With Missing::create, each missing folder on the way is made and then
// opened like any other step, so that a link put in its place meanwhile is not followed either. `flags` are
// those of the last step besides O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC (O_PATH: a handle to walk from and
// to name entries in; O_RDONLY: one whose entries can be listed).
OpenedFolder walk_to_folder(const std::filesystem::path& resolved, Missing missing, int flags = O_PATH);

// Where the system says an open descriptor is now: the check, after opening, that what was opened is what
// the judgement allowed. nullopt when the system does not say.
std::optional<std::filesystem::path> opened_path(int fd);

// errno of `::openat(folder, name, flags | O_NOFOLLOW)` told apart: kLinkOnTheWay when `name` is a link
// there.
int open_error(int folder, const std::string& name, int errnum);

}  // namespace fw::plugins::file_system
