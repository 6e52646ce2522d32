#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "framework/result.h"

namespace quellary::recording {

// The recordings' file format: RIFF WAVE, PCM, 16 kHz, mono, 16-bit little-endian, canonical 44-byte header.
inline constexpr std::uint32_t kWavSampleRate = 16000;
inline constexpr std::size_t kWavHeaderBytes = 44;
// The header's sizes are 32-bit: the RIFF size (data + 36) must still fit.
inline constexpr std::uint64_t kMaxWavDataBytes = 0xFFFFFFFFull - 36;

// Writes one recording. Both header sizes stay 0 until the file is finalised; a writer dropped without
// finalise() finalises on its way out and ignores what fails then.
class WavWriter {
 public:
  // Creates or truncates the file and writes the header. `max_data_bytes` lets tests reach the size limit.
  static fw::Result<WavWriter> create(const std::filesystem::path& path,
                                      std::uint64_t max_data_bytes = kMaxWavDataBytes);

  WavWriter(WavWriter&& other) noexcept;
  WavWriter& operator=(WavWriter&& other) noexcept;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter();

  // Appends one sample (buffered). A sample that would take the data past the header's limit fails.
  fw::Status write_sample(std::int16_t sample);
  // Writes the buffered samples and both sizes, and closes the file.
  fw::Status finalize();

  std::uint64_t data_bytes() const { return data_bytes_; }

 private:
  WavWriter(int fd, std::uint64_t max_data_bytes);
  fw::Status flush();
  void close_quietly();

  int fd_ = -1;
  std::uint64_t max_data_bytes_ = kMaxWavDataBytes;
  std::uint64_t data_bytes_ = 0;  // samples accepted, in bytes
  std::uint64_t file_bytes_ = 0;  // bytes that reached the file, header included
  std::vector<unsigned char> buffer_;
};

}  // namespace quellary::recording
