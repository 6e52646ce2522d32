#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "base/result.h"

namespace quellary::platform {

// A file written at offsets its owner chooses, so that a header at its start can be rewritten after the data
// behind it has grown. Closed (errors ignored) when it goes; close() reports the last failure.
class OutputFile {
 public:
  // Creates the file, or truncates one that exists. The error is the system's text.
  static base::Result<OutputFile> create(const std::filesystem::path& path);
  // Opens an existing file to rewrite parts of it; nothing is truncated.
  static base::Result<OutputFile> open_existing(const std::filesystem::path& path);

  OutputFile() = default;
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  bool is_open() const { return handle_ >= 0; }
  // Writes `bytes` at `offset`; `written` is how many reached the file, also when the write fails part way
  // (a full disk).
  base::Status write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes, std::size_t& written);
  base::Status close();

 private:
  explicit OutputFile(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = -1;  // the system's handle of the open file
};

}  // namespace quellary::platform
