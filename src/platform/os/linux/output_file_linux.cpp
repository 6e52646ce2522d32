/*
 * Owns a descriptor for writing at chosen offsets, with -1 in handle_ meaning closed. Either
 * factory opens the file, write_at fills it and close reports the final result. Moving hands the
 * descriptor over and leaves the source closed, so one object at a time is responsible for it.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/os/os_error.h"
#include "platform/os/output_file.h"

namespace quellary::platform {

base::Result<OutputFile> OutputFile::create(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return base::make_error(last_os_error_text());
  return OutputFile(fd);
}

base::Result<OutputFile> OutputFile::open_existing(const std::filesystem::path& path) {
  // Existing content is kept, a missing file is an error, and a link as the last path component is
  // refused.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return base::make_error(last_os_error_text());
  return OutputFile(fd);
}

OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    // The result of this close is dropped, as in the destructor. A caller who needs to know of a
    // late write error must call close() first.
    if (is_open()) (void)close();
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (is_open()) (void)close();
}

base::Status OutputFile::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes,
                                  std::size_t& written) {
  // On failure this still holds the number of bytes that were written before the error.
  written = 0;
  if (!is_open()) return base::make_error("the file is closed");
  const int fd = static_cast<int>(handle_);
  while (written < bytes.size()) {
    const auto n =
        ::pwrite(fd, bytes.data() + written, bytes.size() - written, static_cast<off_t>(offset + written));
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::make_error(last_os_error_text());
    }
    // No progress without an error would repeat forever, so it is reported as a full disk.
    if (n == 0) return base::make_error(os_error_text(ENOSPC));
    written += static_cast<std::size_t>(n);
  }
  return {};
}

base::Status OutputFile::close() {
  if (!is_open()) return base::make_error("the file is closed");
  // The handle is cleared before the result is known: Linux frees the descriptor even when close
  // fails, and a second close could hit a reused number.
  const int closed = ::close(static_cast<int>(std::exchange(handle_, -1)));
  if (closed != 0) return base::make_error(last_os_error_text());
  return {};
}

}  // namespace quellary::platform
