#include "recording/wav_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "platform/os/os_error.h"

namespace quellary::recording {
namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;

void put_u16(unsigned char* at, std::uint16_t v) {
  at[0] = static_cast<unsigned char>(v);
  at[1] = static_cast<unsigned char>(v >> 8);
}

void put_u32(unsigned char* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::array<unsigned char, kWavHeaderBytes> header_with_sizes(std::uint32_t riff_size,
                                                             std::uint32_t data_size) {
  std::array<unsigned char, kWavHeaderBytes> h{};
  auto tag = [&](std::size_t at, const char* four) {
    for (int i = 0; i < 4; ++i) h[at + i] = static_cast<unsigned char>(four[i]);
  };
  tag(0, "RIFF");
  put_u32(&h[4], riff_size);
  tag(8, "WAVE");
  tag(12, "fmt ");
  put_u32(&h[16], 16);
  put_u16(&h[20], 1);  // PCM
  put_u16(&h[22], 1);  // mono
  put_u32(&h[24], kWavSampleRate);
  put_u32(&h[28], kWavSampleRate * 2);
  put_u16(&h[32], 2);
  put_u16(&h[34], 16);
  tag(36, "data");
  put_u32(&h[40], data_size);
  return h;
}

// Writes as much as it can; `written` counts what reached the file even when it fails part way.
fw::Status write_all(int fd, const unsigned char* data, std::size_t size, std::uint64_t& written) {
  while (size > 0) {
    auto n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fw::make_error(platform::last_os_error_text());
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    written += static_cast<std::uint64_t>(n);
  }
  return {};
}

fw::Status pwrite_all(int fd, const unsigned char* data, std::size_t size, off_t at) {
  while (size > 0) {
    auto n = ::pwrite(fd, data, size, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fw::make_error(platform::last_os_error_text());
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    at += n;
  }
  return {};
}

}  // namespace

fw::Result<WavWriter> WavWriter::create(const std::filesystem::path& path, std::uint64_t max_data_bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fw::make_error(platform::last_os_error_text());
  WavWriter writer(fd, max_data_bytes);
  auto header = header_with_sizes(0, 0);
  writer.buffer_.assign(header.begin(), header.end());
  return writer;
}

WavWriter::WavWriter(int fd, std::uint64_t max_data_bytes) : fd_(fd), max_data_bytes_(max_data_bytes) {
  buffer_.reserve(kBufferBytes);
}

WavWriter::WavWriter(WavWriter&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      max_data_bytes_(other.max_data_bytes_),
      data_bytes_(other.data_bytes_),
      file_bytes_(other.file_bytes_),
      buffer_(std::move(other.buffer_)) {}

WavWriter& WavWriter::operator=(WavWriter&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) (void)finalize();
    fd_ = std::exchange(other.fd_, -1);
    max_data_bytes_ = other.max_data_bytes_;
    data_bytes_ = other.data_bytes_;
    file_bytes_ = other.file_bytes_;
    buffer_ = std::move(other.buffer_);
  }
  return *this;
}

WavWriter::~WavWriter() {
  if (fd_ >= 0) (void)finalize();
}

fw::Status WavWriter::write_sample(std::int16_t sample) {
  if (fd_ < 0) return fw::make_error("the WAV file is closed");
  if (data_bytes_ + 2 > max_data_bytes_)
    return fw::make_error("the WAV file would exceed its 4 GiB size limit");
  if (buffer_.size() + 2 > kBufferBytes) {
    if (auto flushed = flush(); !flushed) return flushed;
  }
  const auto v = static_cast<std::uint16_t>(sample);
  buffer_.push_back(static_cast<unsigned char>(v));
  buffer_.push_back(static_cast<unsigned char>(v >> 8));
  data_bytes_ += 2;
  return {};
}

fw::Status WavWriter::flush() {
  auto written = write_all(fd_, buffer_.data(), buffer_.size(), file_bytes_);
  // What could not be written is dropped either way: retrying would repeat the same failure sample by sample.
  buffer_.clear();
  return written;
}

fw::Status WavWriter::finalize() {
  if (fd_ < 0) return fw::make_error("the WAV file is closed");
  auto flushed = flush();
  fw::Status sized;
  if (flushed) {
    // The sizes describe what the file holds, which is less than what was accepted after a failed write.
    const std::uint64_t data = file_bytes_ > kWavHeaderBytes ? file_bytes_ - kWavHeaderBytes : 0;
    auto h = header_with_sizes(static_cast<std::uint32_t>(data + 36), static_cast<std::uint32_t>(data));
    sized = pwrite_all(fd_, &h[4], 4, 4);
    if (sized) sized = pwrite_all(fd_, &h[40], 4, 40);
  }
  const int closed = ::close(fd_);
  const int close_errno = errno;
  fd_ = -1;
  if (!flushed) return flushed;
  if (!sized) return sized;
  if (closed != 0) return fw::make_error(platform::os_error_text(close_errno));
  return {};
}

}  // namespace quellary::recording
