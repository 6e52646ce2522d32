/*
 * Builds a mono 16-bit WAV step by step and keeps it readable while it grows. Samples collect in a
 * memory buffer; a flush writes them behind the 44-byte header and then patches the header to
 * match. Three byte counts tie the steps together: what was accepted, what reached the file and
 * what the header claims. The buffer is the tail of the accepted samples, and the rewrite path
 * relies on that to tell buffered samples from stored ones. A separate repair function recomputes
 * the sizes from the file's length when no writer finished the job.
 */
#include "recording/wav_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/os/file_ops.h"
#include "platform/os/os_error.h"

namespace quellary::recording {
namespace {

void put_u16(std::uint8_t* at, std::uint16_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}

// Lowest byte first on every host, as RIFF requires: 16000 (0x3E80) becomes 80 3E 00 00.
void put_u32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A whole number of samples never ends half way through one.
std::uint64_t whole_samples(std::uint64_t bytes) { return bytes & ~std::uint64_t{1}; }

// Capped so that the 36 added in wav_header cannot wrap around 32 bits.
std::uint32_t header_size_field(std::uint64_t data_bytes) {
  return static_cast<std::uint32_t>(std::min(data_bytes, kMaxWavDataBytes));
}

}  // namespace

std::array<std::uint8_t, kWavHeaderBytes> wav_header(std::uint32_t data_bytes) {
  std::array<std::uint8_t, kWavHeaderBytes> h{};
  auto tag = [&](std::size_t at, const char* four) {
    for (int i = 0; i < 4; ++i) h[at + i] = static_cast<std::uint8_t>(four[i]);
  };
  tag(0, "RIFF");
  // The RIFF size counts everything after its own field: 36 header bytes and the data, so one
  // second of audio (32000 bytes) gives 32036.
  put_u32(&h[4], data_bytes + 36);
  tag(8, "WAVE");
  tag(12, "fmt ");
  put_u32(&h[16], 16);
  put_u16(&h[20], 1);  // PCM
  put_u16(&h[22], 1);  // mono
  put_u32(&h[24], kWavSampleRate);
  // Bytes per second, then bytes per sample frame and bits per sample; the three must agree with
  // each other.
  put_u32(&h[28], kWavSampleRate * 2);
  put_u16(&h[32], 2);
  put_u16(&h[34], 16);
  tag(36, "data");
  put_u32(&h[40], data_bytes);
  return h;
}

fw::Result<WavWriter> WavWriter::create(const std::filesystem::path& path, std::uint64_t max_data_bytes) {
  auto file = platform::OutputFile::create(path);
  if (!file) return fw::make_error(file.error());
  // A header with zero sizes matches the initial header_says_ of 0, so a flush before any sample
  // writes nothing.
  const auto header = wav_header(0);
  std::size_t written = 0;
  if (auto ok = file->write_at(0, header, written); !ok) return fw::make_error(ok.error());
  return WavWriter(std::move(*file), max_data_bytes);
}

WavWriter::WavWriter(platform::OutputFile file, std::uint64_t max_data_bytes)
    : file_(std::move(file)), max_data_bytes_(max_data_bytes) {
  buffer_.reserve(kWavBufferBytes);
}

WavWriter& WavWriter::operator=(WavWriter&& other) noexcept {
  if (this != &other) {
    // The recording held so far is finished first, or its buffered samples would be lost with its
    // file.
    if (file_.is_open()) (void)finalize();
    file_ = std::move(other.file_);
    max_data_bytes_ = other.max_data_bytes_;
    accepted_ = other.accepted_;
    stored_ = other.stored_;
    header_says_ = other.header_says_;
    buffer_ = std::move(other.buffer_);
  }
  return *this;
}

WavWriter::~WavWriter() {
  if (file_.is_open()) (void)finalize();
}

fw::Status WavWriter::write_sample_slowly(std::int16_t sample) {
  std::size_t accepted = 0;
  return write_samples(std::span(&sample, 1), accepted);
}

// Each round takes the smallest of what is left, the buffer's space and the room below the limit.
// With 31998 bytes buffered, three samples go in as one, a flush, then two.
fw::Status WavWriter::write_samples(std::span<const std::int16_t> samples, std::size_t& accepted) {
  accepted = 0;
  while (accepted < samples.size()) {
    if (!file_.is_open()) return fw::make_error("the WAV file is closed");
    const std::uint64_t room = (max_data_bytes_ - accepted_) / 2;
    if (room == 0) return fw::make_error("the WAV file would exceed its 4 GiB size limit");
    // A full buffer is flushed only when another sample arrives, so it may stay full after a call
    // returns.
    if (buffer_.size() + 2 > kWavBufferBytes) {
      if (auto flushed = flush(); !flushed) return flushed;
    }
    const std::size_t space = (kWavBufferBytes - buffer_.size()) / 2;
    const auto n =
        static_cast<std::size_t>(std::min<std::uint64_t>({samples.size() - accepted, space, room}));
    append_all(samples.subspan(accepted, n));
    accepted += n;
  }
  return {};
}

void WavWriter::put_samples(std::uint8_t* to, std::span<const std::int16_t> samples) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(to, samples.data(), samples.size() * 2);
  } else {
    for (const auto sample : samples) {
      const auto v = static_cast<std::uint16_t>(sample);
      *to++ = static_cast<std::uint8_t>(v);
      *to++ = static_cast<std::uint8_t>(v >> 8);
    }
  }
}

// The caller has already checked the limit and the buffer's space.
void WavWriter::append_all(std::span<const std::int16_t> samples) {
  const std::size_t at = buffer_.size();
  buffer_.resize(at + samples.size() * 2);
  put_samples(buffer_.data() + at, samples);
  accepted_ += samples.size() * 2;
}

// Splits the range between buffer and file. With 10 samples taken and the last 4 buffered,
// rewriting 3 from index 5 puts two at the buffer's start and one in the file at byte 54.
fw::Status WavWriter::rewrite_samples(std::uint64_t first, std::span<const std::int16_t> samples) {
  if (!file_.is_open()) return fw::make_error("the WAV file is closed");
  const std::uint64_t taken = samples_taken();
  if (first >= taken) return {};
  samples = samples.first(static_cast<std::size_t>(std::min<std::uint64_t>(samples.size(), taken - first)));
  // The buffer holds the samples from the stored ones on; a sample that a full disk kept from the file is
  // not in it either, and stays out.
  const std::uint64_t buffered_from = taken - buffer_.size() / 2;
  if (first + samples.size() > buffered_from) {
    const std::uint64_t from = std::max(first, buffered_from);
    const auto in_buffer = samples.subspan(static_cast<std::size_t>(from - first));
    put_samples(buffer_.data() + (from - buffered_from) * 2, in_buffer);
    samples = samples.first(samples.size() - in_buffer.size());
  }
  const std::uint64_t stored = stored_ / 2;
  // Tested before the subtraction below, which is unsigned and would wrap.
  if (samples.empty() || first >= stored) return {};
  samples = samples.first(static_cast<std::size_t>(std::min<std::uint64_t>(samples.size(), stored - first)));
  std::vector<std::uint8_t> bytes(samples.size() * 2);
  put_samples(bytes.data(), samples);
  std::size_t written = 0;
  // These bytes exist already, so rewriting them needs no room on a full disk.
  return file_.write_at(kWavHeaderBytes + first * 2, bytes, written);
}

// Samples go first and the header second, so the header never claims data that is not yet written.
fw::Status WavWriter::flush() {
  if (!file_.is_open()) return fw::make_error("the WAV file is closed");
  fw::Status outcome;
  if (!buffer_.empty()) {
    std::size_t written = 0;
    outcome = file_.write_at(kWavHeaderBytes + stored_, buffer_, written);
    // A write cut short by a full disk keeps its whole samples; the next one starts right behind them. What
    // could not be written is dropped: retrying would repeat the same failure sample by sample.
    stored_ += whole_samples(written);
    buffer_.clear();
  }
  // Runs even after a failed write, since part of it may have been stored. header_says_ moves only
  // on success, so a failed patch is tried again at the next flush; the first failure is the one
  // returned.
  if (stored_ != header_says_) {
    const auto header = wav_header(header_size_field(stored_));
    std::size_t written = 0;
    // The header's bytes exist already, so rewriting them needs no room on a full disk.
    auto patched = file_.write_at(0, header, written);
    if (patched) header_says_ = stored_;
    if (outcome) outcome = std::move(patched);
  }
  return outcome;
}

fw::Status WavWriter::finalize() {
  if (!file_.is_open()) return fw::make_error("the WAV file is closed");
  auto flushed = flush();
  // Closed even when the flush failed, whose error then takes precedence.
  auto closed = file_.close();
  if (!flushed) return flushed;
  return closed;
}

fw::Result<std::uint64_t> repair_wav_header(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return fw::make_error(platform::os_error_text(ec));
  const auto start = platform::read_once(path, kWavHeaderBytes);
  if (!start) return fw::make_error("the file cannot be read");
  const auto expected = wav_header(0);
  // Everything but the two sizes must be the recordings' own header.
  const bool ours = start->size() == kWavHeaderBytes &&
                    std::equal(expected.begin(), expected.begin() + 4, start->begin()) &&
                    std::equal(expected.begin() + 8, expected.begin() + 40, start->begin() + 8);
  if (!ours) return fw::make_error("the file is not a recording WAV");
  // An odd last byte is left out: a file of 1045 bytes holds 1001 after the header and counts as
  // 1000.
  const std::uint64_t data = whole_samples(std::min<std::uint64_t>(size - kWavHeaderBytes, kMaxWavDataBytes));
  const auto header = wav_header(static_cast<std::uint32_t>(data));
  // A header that is already right is left alone, and the file is not opened for writing.
  if (std::equal(header.begin(), header.end(), start->begin())) return data;
  auto file = platform::OutputFile::open_existing(path);
  if (!file) return fw::make_error(file.error());
  std::size_t written = 0;
  if (auto ok = file->write_at(0, header, written); !ok) return fw::make_error(ok.error());
  if (auto ok = file->close(); !ok) return fw::make_error(ok.error());
  return data;
}

}  // namespace quellary::recording
