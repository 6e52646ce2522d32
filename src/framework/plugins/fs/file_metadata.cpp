#include "framework/plugins/fs/file_metadata.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/plugins/fs/path_text.h"
#include "platform/os/os_error.h"
#include "platform/text/utf8.h"

namespace fw::plugins::file_system {
namespace {

Json milliseconds(const struct statx& sx, unsigned mask, const struct statx_timestamp& t) {
  if (!(sx.stx_mask & mask)) return nullptr;
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + static_cast<std::int64_t>(t.tv_nsec / 1'000'000);
}

struct Entry {
  std::string name;
  bool is_file = false;
  bool is_directory = false;
  bool is_symlink = false;
};

}  // namespace

Result<Json> entry_metadata(const PathAccess& access, const JudgedPath& path, Links links) {
  auto fail = [&](int errnum) -> Error {
    if (errnum == kLinkOnTheWay) return make_error(path_not_allowed(path.asked));
    return make_error("Failed to read metadata of " + path_text(path.asked) + ": " +
                      quellary::platform::os_error_text(errnum));
  };
  auto parent = access.open_parent(path.resolved);
  if (parent.error != 0) return fail(parent.error);
  struct statx sx {};
  const unsigned wanted = STATX_BASIC_STATS | STATX_BTIME;
  // The entry itself, never followed: a judged target ends in no link, so a link there now came later.
  if (::statx(parent.folder.get(), parent.name.c_str(), AT_STATX_SYNC_AS_STAT | AT_SYMLINK_NOFOLLOW, wanted,
              &sx) != 0) {
    return fail(errno);
  }
  const mode_t mode = sx.stx_mode;
  if (links == Links::follow && S_ISLNK(mode)) return fail(kLinkOnTheWay);
  return Json{
      {"isFile", S_ISREG(mode)},
      {"isDirectory", S_ISDIR(mode)},
      {"isSymlink", S_ISLNK(mode)},
      {"size", static_cast<std::uint64_t>(sx.stx_size)},
      {"mtime", milliseconds(sx, STATX_MTIME, sx.stx_mtime)},
      {"atime", milliseconds(sx, STATX_ATIME, sx.stx_atime)},
      {"birthtime", milliseconds(sx, STATX_BTIME, sx.stx_btime)},
      {"readonly", (mode & 0222) == 0},
      {"mode", static_cast<std::uint32_t>(mode)},
  };
}

Result<Json> folder_entries(const PathAccess& access, const JudgedPath& folder) {
  auto fail = [&](int errnum) -> Error {
    if (errnum == kLinkOnTheWay) return make_error(path_not_allowed(folder.asked));
    return make_error("Failed to read directory " + path_text(folder.asked) + ": " +
                      quellary::platform::os_error_text(errnum));
  };
  auto opened = access.open_folder(folder.resolved, Missing::fail, O_RDONLY);
  if (opened.error != 0) return fail(opened.error);
  // The listing gets a descriptor of its own; `opened` keeps the one the entries are looked at through.
  const int fd = opened.fd.get();
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return fail(errno);
  DIR* dir = ::fdopendir(copy);
  if (!dir) {
    const int err = errno;
    ::close(copy);
    return fail(err);
  }
  std::unique_ptr<DIR, int (*)(DIR*)> owned(dir, ::closedir);

  std::vector<Entry> entries;
  for (;;) {
    errno = 0;
    const dirent* found = ::readdir(dir);
    if (!found) {
      if (errno != 0) return fail(errno);
      break;
    }
    const std::string name = found->d_name;
    if (name == "." || name == "..") continue;
    Entry entry;
    // Names that are not UTF-8 cannot travel as JSON text; they are shown repaired.
    entry.name = quellary::platform::utf8_lossy(name);
    struct stat own {};
    if (::fstatat(fd, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    entry.is_symlink = S_ISLNK(own.st_mode);
    // What a link leads to is only described, never opened.
    struct stat target {};
    if (!entry.is_symlink) {
      target = own;
    } else if (::fstatat(fd, name.c_str(), &target, 0) != 0) {
      target.st_mode = 0;
    }
    entry.is_file = S_ISREG(target.st_mode);
    entry.is_directory = S_ISDIR(target.st_mode);
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  Json list = Json::array();
  for (const auto& entry : entries) {
    list.push_back(Json{{"name", entry.name},
                        {"isFile", entry.is_file},
                        {"isDirectory", entry.is_directory},
                        {"isSymlink", entry.is_symlink}});
  }
  return list;
}

}  // namespace fw::plugins::file_system
