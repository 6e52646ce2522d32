#pragma once

// Raw bytes that cross the command channel beside the JSON: the bytes a page sends with a call (a file to
// write) and the bytes a reply carries (a file's content). Neither has to be held whole in the host: a body
// may stay where the page keeps it until a command copies it into its file, and a reply may be an open file
// that the page's side reads by itself.

#include <cstdint>
#include <memory>
#include <string>

#include "framework/result.h"
#include "platform/os/linux/unique_fd.h"

namespace fw {

// The bytes a page sent beside a call's arguments.
class CallBody {
 public:
  virtual ~CallBody() = default;

  // Writes every byte of the body to `fd`, from the descriptor's current position; otherwise the reason (the
  // system's error, or that the bytes are gone). A body that stays with the page is copied once: a second
  // copy fails. Waits until the copy is done, so it must not run on the GUI thread.
  virtual Status copy_to(int fd) const = 0;

  // The bytes, when the body is held in memory here (one the host or a test built); null for one that stays
  // with the page.
  virtual const std::string* in_memory() const { return nullptr; }

  // All bytes as one string: from memory, or copied out through a file that lives in memory only.
  Result<std::string> read_all() const;
};

// A body held in memory.
std::shared_ptr<const CallBody> body_of(std::string bytes);

// A reply's bytes that stay in a file until the page reads them: the first `length` bytes of the open `file`,
// read with positioned reads, so that the descriptor's own position does not matter. A file cut short
// meanwhile gives fewer bytes; one that grew gives no more than `length`.
struct FileBytes {
  quellary::platform::UniqueFd file;
  std::uint64_t length = 0;
  // The start of the failure text when the read fails on the page's side ("Failed to read <path>"); the
  // system's error follows it after ": ".
  std::string failure_prefix;
};

// Reads the whole of `bytes` into memory (what a page would receive), or the failure text.
Result<std::string> read_file_bytes(const FileBytes& bytes);

}  // namespace fw
