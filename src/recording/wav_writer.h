#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "framework/result.h"
#include "platform/os/output_file.h"

namespace quellary::recording {

// The recordings' file format: RIFF WAVE, PCM, 16 kHz, mono, 16-bit little-endian, canonical 44-byte header.
inline constexpr std::uint32_t kWavSampleRate = 16000;
inline constexpr std::size_t kWavHeaderBytes = 44;
// The header's sizes are 32-bit: the RIFF size (data + 36) must still fit.
inline constexpr std::uint64_t kMaxWavDataBytes = 0xFFFFFFFFull - 36;
// The most audio the writer holds before it flushes by itself: one second.
inline constexpr std::size_t kWavBufferBytes = kWavSampleRate * 2;

// The header of a WAV holding `data_bytes` of samples.
std::array<std::uint8_t, kWavHeaderBytes> wav_header(std::uint32_t data_bytes);

// Writes one recording. Every flush writes the buffered samples and patches both header sizes to what reached
// the file, so a program that ends without finalising (killed, or the machine lost) leaves a valid WAV that
// lacks only the samples accepted since the last flush. The writer flushes by itself whenever it holds one
// second of audio; its owner flushes every half second of its clock as well, for audio that comes slowly.
// A writer dropped without finalize() finalises on its way out and ignores what fails then.
class WavWriter {
 public:
  // Creates or truncates the file and writes the header. `max_data_bytes` lets tests reach the size limit.
  static fw::Result<WavWriter> create(const std::filesystem::path& path,
                                      std::uint64_t max_data_bytes = kMaxWavDataBytes);

  WavWriter(WavWriter&& other) noexcept = default;
  WavWriter& operator=(WavWriter&& other) noexcept;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter();

  // Appends one sample (buffered). A sample that would take the data past the header's limit fails, and so
  // does one whose flush fails (a full disk): what could not be written is dropped. Inline for the common
  // case, as it runs once per sample.
  fw::Status write_sample(std::int16_t sample) {
    if (buffer_.size() + 2 > kWavBufferBytes || accepted_ + 2 > max_data_bytes_ || !file_.is_open())
      return write_sample_slowly(sample);
    append(sample);
    return {};
  }
  // Appends the samples in order, just as write_sample would one by one, in blocks: the first sample that
  // fails ends the call with that failure. `accepted` is how many were taken before it.
  fw::Status write_samples(std::span<const std::int16_t> samples, std::size_t& accepted);
  // Replaces samples taken before, from the `first`-th on, in place: in the buffer, or in the file for those
  // that reached it already. Samples beyond what was taken are not written.
  fw::Status rewrite_samples(std::uint64_t first, std::span<const std::int16_t> samples);
  // Samples taken so far, stored or not.
  std::uint64_t samples_taken() const { return accepted_ / 2; }
  // Writes the buffered samples and patches the header to the samples that reached the file.
  fw::Status flush();
  // Flushes and closes the file.
  fw::Status finalize();

 private:
  WavWriter(platform::OutputFile file, std::uint64_t max_data_bytes);
  fw::Status write_sample_slowly(std::int16_t sample);
  void append(std::int16_t sample) {
    const auto v = static_cast<std::uint16_t>(sample);
    buffer_.push_back(static_cast<std::uint8_t>(v));
    buffer_.push_back(static_cast<std::uint8_t>(v >> 8));
    accepted_ += 2;
  }
  void append_all(std::span<const std::int16_t> samples);
  static void put_samples(std::uint8_t* to, std::span<const std::int16_t> samples);

  platform::OutputFile file_;
  std::uint64_t max_data_bytes_ = kMaxWavDataBytes;
  std::uint64_t accepted_ = 0;  // bytes of samples taken, stored or not
  std::uint64_t stored_ = 0;    // bytes of whole samples that reached the file
  std::uint64_t header_says_ = 0;
  std::vector<std::uint8_t> buffer_;
};

// Rewrites the header of a WAV file whose writer ended without finalising: its sizes then say what the file
// holds, in whole samples. Fails when the file is no recording WAV (its format is not the recordings' own).
// Gives the bytes of samples the file holds.
fw::Result<std::uint64_t> repair_wav_header(const std::filesystem::path& path);

}  // namespace quellary::recording
