/*
 * Moves raw bytes between strings and file descriptors, for call bodies and for replies that are
 * open files. read_all returns the string a body already holds, or lets copy_to fill an anonymous
 * memory file and reads that back with append_from. read_file_bytes uses the same helper on a
 * reply's file. System errors and failed allocations of the buffer both come back as error
 * results.
 */
#include "framework/call_bytes.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <stdexcept>
#include <string_view>

#include "platform/os/os_error.h"

namespace fw {
namespace {

using quellary::platform::UniqueFd;

class MemoryBody final : public CallBody {
 public:
  explicit MemoryBody(std::string bytes) : bytes_(std::move(bytes)) {}

  Status copy_to(int fd) const override {
    std::string_view rest(bytes_);
    // write may take only part of the bytes, so the view drops what was taken and the loop offers
    // the rest. An empty body succeeds without a write.
    while (!rest.empty()) {
      const ssize_t n = ::write(fd, rest.data(), rest.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return make_error(quellary::platform::os_error_text(errno));
      }
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }

  const std::string* in_memory() const override { return &bytes_; }

 private:
  std::string bytes_;
};

// Up to `length` bytes of `fd` from `offset`, appended to `out`: 0, or the errno of the read that failed.
int append_from(int fd, std::uint64_t offset, std::uint64_t length, std::string& out) {
  const std::size_t start = out.size();
  // The whole length is allocated before the first read, so an excessive length throws here; both
  // callers catch that.
  out.resize(start + length);
  std::size_t filled = 0;
  while (filled < length) {
    const ssize_t n =
        ::pread(fd, out.data() + start + filled, length - filled, static_cast<off_t>(offset + filled));
    if (n < 0) {
      if (errno == EINTR) continue;
      // Kept before resize, which could change errno.
      const int error = errno;
      out.resize(start + filled);
      return error;
    }
    // End of file before the asked length is not an error: with length 10 and a file of 6 bytes,
    // the first read can give 6, the next gives 0, and the string is cut to 6.
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  out.resize(start + filled);
  return 0;
}

}  // namespace

Result<std::string> CallBody::read_all() const {
  if (const std::string* bytes = in_memory()) return *bytes;
  UniqueFd file(::memfd_create("quellary-call-body", MFD_CLOEXEC));
  if (!file.valid())
    return make_error("Cannot hold the call's body: " + quellary::platform::os_error_text(errno));
  if (auto copied = copy_to(file.get()); !copied) return Error{copied.error()};
  // The new file starts at position 0 and copy_to writes from there, so the position now equals
  // the number of bytes written. No rewind is needed, because append_from reads at explicit
  // offsets.
  const off_t size = ::lseek(file.get(), 0, SEEK_CUR);
  if (size < 0) return make_error("Cannot hold the call's body: " + quellary::platform::os_error_text(errno));
  std::string bytes;
  try {
    if (int error = append_from(file.get(), 0, static_cast<std::uint64_t>(size), bytes)) {
      return make_error("Cannot hold the call's body: " + quellary::platform::os_error_text(error));
    }
  } catch (const std::bad_alloc&) {
    return make_error("The call's body is too large to hold in memory");
  } catch (const std::length_error&) {
    return make_error("The call's body is too large to hold in memory");
  }
  return bytes;
}

std::shared_ptr<const CallBody> body_of(std::string bytes) {
  return std::make_shared<const MemoryBody>(std::move(bytes));
}

Result<std::string> read_file_bytes(const FileBytes& bytes) {
  std::string out;
  try {
    if (int error = append_from(bytes.file.get(), 0, bytes.length, out)) {
      return make_error(bytes.failure_prefix + ": " + quellary::platform::os_error_text(error));
    }
  } catch (const std::bad_alloc&) {
    return make_error(bytes.failure_prefix + ": the file is too large to hold in memory");
  } catch (const std::length_error&) {
    return make_error(bytes.failure_prefix + ": the file is too large to hold in memory");
  }
  return out;
}

}  // namespace fw
