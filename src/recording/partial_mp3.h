#pragma once

#include <filesystem>
#include <optional>

#include "framework/result.h"
#include "platform/os/file_lock.h"

namespace quellary::recording {

// Where a conversion writes an MP3 until it is whole: "<name>.mp3.part" beside it. The recordings list shows
// MP3 files only and the recovery takes WAV files only, so an MP3 in the making is seen by neither, and what
// a failed conversion leaves is removed without touching an MP3 that stands at the final name. The file is
// held while it is written, so a partial file that nothing holds is one an ended program left.
std::filesystem::path partial_mp3_path(const std::filesystem::path& mp3);
bool is_partial_mp3(const std::filesystem::path& path);

class PartialMp3 {
 public:
  // Takes the name `mp3` for a new conversion, in one step: nothing when a partial file of it exists (another
  // conversion chose the name first). The MP3 itself is the caller's to check.
  static fw::Result<std::optional<PartialMp3>> reserve(const std::filesystem::path& mp3);
  // The partial file of `mp3`, taking over one that an ended program left; fails while a running conversion
  // writes it.
  static fw::Result<PartialMp3> claim(const std::filesystem::path& mp3);

  PartialMp3(PartialMp3&& other) noexcept;
  PartialMp3& operator=(PartialMp3&&) = delete;
  PartialMp3(const PartialMp3&) = delete;
  PartialMp3& operator=(const PartialMp3&) = delete;
  // Removes the partial file unless it was completed.
  ~PartialMp3();

  // Where the converter writes.
  const std::filesystem::path& path() const { return partial_; }
  // Moves the finished file to its MP3 name in one step, replacing what stands there.
  fw::Status complete();

 private:
  PartialMp3(std::filesystem::path mp3, platform::FileLock lock);

  std::filesystem::path mp3_;
  std::filesystem::path partial_;
  std::optional<platform::FileLock> lock_;  // none once moved from or completed
};

// Removes the partial files in `dir` that no running conversion writes: what a program that ended during a
// conversion left.
void remove_abandoned_partial_mp3s(const std::filesystem::path& dir);

}  // namespace quellary::recording
