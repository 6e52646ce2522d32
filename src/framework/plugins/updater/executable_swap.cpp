/*
 * Puts new bytes in the place of a program file without a moment at which that file is half
 * written. replace_executable creates a hidden temporary file in the target's folder, fills it
 * through write_all, then sets its mode, flushes it and closes it before the rename, so the name
 * never points to unfinished content. PendingFile owns the temporary name and removes it on each
 * early return until placed() is called.
 */
#include "framework/plugins/updater/executable_swap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/os/linux/unique_fd.h"
#include "platform/os/os_error.h"

namespace fw::updater {
namespace {

using quellary::platform::os_error_text;
using quellary::platform::UniqueFd;

Status write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const auto written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return make_error(os_error_text(errno));
    }
    // A write may take less than it was given: of 10 bytes with 4 written, the loop goes on with
    // the other 6.
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// The temporary file until it has been renamed into place: removed if it never was.
class PendingFile {
 public:
  explicit PendingFile(std::string path) : path_(std::move(path)) {}
  ~PendingFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  const std::string& path() const { return path_; }
  void placed() { path_.clear(); }

 private:
  std::string path_;
};

}  // namespace

Status replace_executable(const std::filesystem::path& target, std::string_view content) {
  const auto folder = target.parent_path();
  // It shares the target's folder because rename cannot cross file systems. For a target "app" the
  // name starts with ".app.update-", and mkostemp overwrites the six X in this string.
  std::string pattern =
      (folder / std::string(".").append(target.filename().string()).append(".update-XXXXXX")).string();
  UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!fd.valid()) {
    // Saved first, since building the message may change errno.
    const int error = errno;
    return make_error("Could not write the update next to the program in " + folder.string() + ": " +
                      os_error_text(error));
  }
  PendingFile pending(pattern);
  const auto failed = [&](const char* step) {
    const int error = errno;
    return make_error(std::string("Could not write the update to ") + pending.path() + " (" + step +
                      "): " + os_error_text(error));
  };
  if (auto written = write_all(fd.get(), content); !written) {
    return make_error("Could not write the update to " + pending.path() + ": " + written.error());
  }
  // mkostemp creates the file readable and writable by its owner only, so it could not be run
  // without this.
  if (::fchmod(fd.get(), 0755) != 0) return failed("permissions");
  if (::fsync(fd.get()) != 0) return failed("flush");
  if (!fd.close()) return failed("close");
  if (::rename(pending.path().c_str(), target.c_str()) != 0) {
    const int error = errno;
    return make_error("Could not put the update in place of " + target.string() + ": " +
                      os_error_text(error));
  }
  // Clears the name so that the destructor does not try to unlink it.
  pending.placed();
  // The rename itself lasts through a power cut only once the folder is flushed; the update is in place
  // either way, so a failure here is not reported.
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
  return {};
}

}  // namespace fw::updater
