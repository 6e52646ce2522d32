#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "base/result.h"

namespace quellary::platform {

// An advisory lock on one file, held for the life of the object. Another attempt on the same file fails at
// once while it lasts, whether it comes from this process or another; the lock goes with the object, and with
// the process however the process ends, so a lock is never left behind by a program that was killed. Only
// those who ask for the lock are kept out: the file itself stays open to every reader and writer.
class FileLock {
 public:
  enum class Open {
    create_new,      // only a file this call creates: an entry of that name already there is taken
    create_or_open,  // the file of that name, created when there is none
    open_existing,   // only a file that is there
  };

  // The file at `path`, opened as `how` says and locked: nothing when the file is taken (another holds the
  // lock, or `how` does not allow what is or is not at `path`), or when the file was removed or replaced
  // while it was being locked, so the lock always belongs to the file that the path names. The error is the
  // system's text.
  static base::Result<std::optional<FileLock>> acquire(const std::filesystem::path& path, Open how);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = -1;
};

}  // namespace quellary::platform
