#include "framework/plugins/fs/file_metadata.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "framework/plugins/fs/path_text.h"
#include "platform/os/os_error.h"
#include "platform/text/utf8.h"

namespace fw::plugins::file_system {
namespace {

namespace fs = std::filesystem;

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

Result<Json> entry_metadata(const fs::path& path, Links links) {
  struct statx sx {};
  const int flags = AT_STATX_SYNC_AS_STAT | (links == Links::not_follow ? AT_SYMLINK_NOFOLLOW : 0);
  const unsigned wanted = STATX_BASIC_STATS | STATX_BTIME;
  if (::statx(AT_FDCWD, path.c_str(), flags, wanted, &sx) != 0) {
    const std::string reason = quellary::platform::last_os_error_text();
    return make_error("Failed to read metadata of " + path_text(path) + ": " + reason);
  }
  const mode_t mode = sx.stx_mode;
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

Result<Json> folder_entries(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  std::vector<Entry> entries;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    Entry entry;
    // Names that are not UTF-8 cannot travel as JSON text; they are shown repaired.
    entry.name = quellary::platform::utf8_lossy(it->path().filename().native());
    std::error_code type_ec;
    entry.is_symlink = it->is_symlink(type_ec);
    const auto target = fs::status(it->path(), type_ec);
    entry.is_file = fs::is_regular_file(target);
    entry.is_directory = fs::is_directory(target);
    entries.push_back(std::move(entry));
  }
  if (ec) {
    return make_error("Failed to read directory " + path_text(folder) + ": " +
                      quellary::platform::os_error_text(ec));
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
