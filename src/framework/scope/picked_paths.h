#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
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

  // The judgement of the paths below a resolved one, a name at a time, each paying for its own name only:
  // below(progress(p), "x") admits what admits(p / "x") does. What is picked meanwhile is not seen.
  class Progress {
   private:
    friend class PickedPaths;
    // A picked path below the one so far, as the names that lead to it from there ("a/b").
    struct Ahead {
      std::string rest;
      bool folder = false;
    };
    bool here_ = false;       // the path so far is admitted
    bool all_below_ = false;  // and everything below it: a picked folder holds it
    std::vector<Ahead> ahead_;
  };
  Progress progress(const std::filesystem::path& resolved) const;
  static Progress below(const Progress& progress, std::string_view name);
  static bool admits(const Progress& progress) { return progress.here_; }

 private:
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> files_;
  std::vector<std::filesystem::path> folders_;
};

}  // namespace fw::scope
