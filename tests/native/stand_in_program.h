#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_home.h"

namespace quellary::testing {

// A program that stands in for a desktop helper (xdg-open): each run writes the arguments it received into a
// file of its own in its folder, so a test can see what arrived and in how many pieces.
class StandInProgram {
 public:
  explicit StandInProgram(const std::string& name = "xdg-open", int exit_code = 0)
      : path_(dir_.path() / name) {
    std::ofstream script(path_);
    // Tests may point PATH at this folder alone, so the script finds its own tools itself.
    script << "#!/bin/sh\nPATH=/usr/bin:/bin\n"
           << "out=\"$(dirname \"$0\")/call.$$\"\n"
           << "{ for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > \"$out.part\" && mv \"$out.part\" "
              "\"$out\"\n"
           << "exit " << exit_code << "\n";
    script.close();
    ::chmod(path_.c_str(), 0755);
  }

  const std::filesystem::path& path() const { return path_; }
  const std::filesystem::path& folder() const { return dir_.path(); }

  // The argument vectors of the runs that finished, waiting up to `patience` for `count` of them: the
  // program is started without waiting, so its record appears a moment later.
  std::vector<std::vector<std::string>> calls(
      std::size_t count = 1, std::chrono::seconds patience = std::chrono::seconds(20)) const {
    const auto give_up = std::chrono::steady_clock::now() + patience;
    for (;;) {
      auto found = read_calls();
      if (found.size() >= count || std::chrono::steady_clock::now() > give_up) return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  std::vector<std::vector<std::string>> read_calls() const {
    std::vector<std::vector<std::string>> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      const auto name = entry.path().filename().string();
      if (name.rfind("call.", 0) != 0 || name.ends_with(".part")) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      std::vector<std::string> args;
      std::string arg;
      while (std::getline(bytes, arg, '\0')) args.push_back(arg);
      found.push_back(args);
    }
    return found;
  }

  TempDir dir_;
  std::filesystem::path path_;
};

}  // namespace quellary::testing
