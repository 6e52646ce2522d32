/*
 * Keeps an unfinished MP3 under a partial name with a held lock, and gives it the final name only
 * on completion. The lock also stands for ownership: while an object has one, its destructor
 * deletes the partial file, so moving and completing must both empty it. The cleanup uses the same
 * lock to tell abandoned files from those being written.
 */
#include "recording/partial_mp3.h"

#include <system_error>
#include <utility>

#include "platform/os/file_ops.h"
#include "platform/os/os_error.h"

namespace quellary::recording {
namespace {

constexpr const char* kPartialSuffix = ".part";

}  // namespace

std::filesystem::path partial_mp3_path(const std::filesystem::path& mp3) {
  auto partial = mp3;
  partial += kPartialSuffix;
  return partial;
}

bool is_partial_mp3(const std::filesystem::path& path) {
  // Both endings count: "a.mp3.part" matches, "a.wav.part" does not.
  return path.extension() == kPartialSuffix && path.stem().extension() == ".mp3";
}

PartialMp3::PartialMp3(std::filesystem::path mp3, platform::FileLock lock)
    : mp3_(std::move(mp3)), partial_(partial_mp3_path(mp3_)), lock_(std::move(lock)) {}

PartialMp3::PartialMp3(PartialMp3&& other) noexcept
    : mp3_(std::move(other.mp3_)),
      partial_(std::move(other.partial_)),
      lock_(std::exchange(other.lock_, {})) {}

PartialMp3::~PartialMp3() {
  // Removed while still held, so no one else takes the name over in between.
  if (lock_) (void)platform::remove_file(partial_);
}

fw::Result<std::optional<PartialMp3>> PartialMp3::reserve(const std::filesystem::path& mp3) {
  auto lock = platform::FileLock::acquire(partial_mp3_path(mp3), platform::FileLock::Open::create_new);
  if (!lock) return fw::make_error(lock.error());
  // An empty optional inside a success means that the name is taken, which lets the caller tell
  // this from a failure.
  if (!*lock) return std::optional<PartialMp3>();
  return std::optional<PartialMp3>(PartialMp3(mp3, std::move(**lock)));
}

fw::Result<PartialMp3> PartialMp3::claim(const std::filesystem::path& mp3) {
  auto lock = platform::FileLock::acquire(partial_mp3_path(mp3), platform::FileLock::Open::create_or_open);
  if (!lock) return fw::make_error(lock.error());
  if (!*lock) return fw::make_error("another conversion is writing " + mp3.filename().string());
  return PartialMp3(mp3, std::move(**lock));
}

fw::Status PartialMp3::complete() {
  std::error_code ec;
  std::filesystem::rename(partial_, mp3_, ec);
  // The lock stays set on failure, so the destructor still removes the partial file.
  if (ec) return fw::make_error(platform::os_error_text(ec));
  lock_.reset();
  return {};
}

void remove_abandoned_partial_mp3s(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::directory_iterator entries(dir, ec);
  for (; !ec && entries != std::filesystem::directory_iterator(); entries.increment(ec)) {
    const auto& path = entries->path();
    if (!is_partial_mp3(path)) continue;
    auto held = platform::FileLock::acquire(path, platform::FileLock::Open::open_existing);
    if (held && *held) (void)platform::remove_file(path);
  }
}

}  // namespace quellary::recording
