#pragma once

#include <filesystem>
#include <mutex>
#include <vector>

namespace fw::scope {

// Paths that the user chose in an open or save dialog. The user's choice is the permission: such a path may
// be read and written for as long as the program runs, even where the file-system scope would not reach.
// A chosen folder admits everything below it. Paths are kept and compared in their resolved form, so a link
// or ".." cannot turn a chosen file into another one. Thread-safe.
class PickedPaths {
 public:
  void add_file(const std::filesystem::path& path);
  void add_folder(const std::filesystem::path& path);
  bool allows(const std::filesystem::path& path) const;
  // The same for a path already in its resolved form, which is not resolved again.
  bool admits(const std::filesystem::path& resolved) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> files_;
  std::vector<std::filesystem::path> folders_;
};

}  // namespace fw::scope
