#include "recording/recording_path.h"

#include <array>
#include <chrono>
#include <cstdio>

#include "platform/os/file_info.h"
#include "platform/os/file_ops.h"
#include "platform/os/local_time.h"
#include "recording/partial_mp3.h"
#include "recording/program_folders.h"

namespace quellary::recording {
namespace {

// The C locale's abbreviations: the user's locale must not change the names of the files.
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// "Mic" for "mic", "Desktop" for "system", any other kind unchanged (case matters).
std::string recording_kind_word(const std::string& kind) {
  if (kind == "mic") return "Mic";
  if (kind == "system") return "Desktop";
  return kind;
}

// Taken by an MP3 of that name, or by a conversion that is writing one.
bool mp3_name_taken(const std::filesystem::path& mp3) {
  return platform::entry_exists(mp3) || platform::entry_exists(partial_mp3_path(mp3));
}

// Each failed attempt means another took the name just then; a few are plenty.
constexpr int kReserveAttempts = 16;

}  // namespace

std::string recording_time_part(const std::tm& local) {
  const int month = local.tm_mon >= 0 && local.tm_mon < 12 ? local.tm_mon : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%s_%02d-%02d", local.tm_mday,
                kMonths[static_cast<std::size_t>(month)], local.tm_hour, local.tm_min);
  return text;
}

std::string make_recording_path(const std::string& kind, const std::filesystem::path& dir,
                                const std::tm& local) {
  const std::string stem = recording_kind_word(kind) + "_" + recording_time_part(local);
  for (unsigned long n = 1;; ++n) {
    const std::string name = n == 1 ? stem + ".wav" : stem + "_" + std::to_string(n) + ".wav";
    if (platform::entry_exists(dir / name)) continue;
    if (mp3_name_taken(dir / replace_all(name, ".wav", ".mp3"))) continue;
    return name;
  }
}

std::string make_recording_path(const std::string& kind) {
  return make_recording_path(kind, get_recordings_dir(),
                             platform::local_calendar_time(std::chrono::system_clock::now()));
}

ReservedRecording reserve_recording_path(const std::string& kind, const std::filesystem::path& dir,
                                         const std::tm& local) {
  for (int attempt = 0; attempt < kReserveAttempts; ++attempt) {
    auto name = make_recording_path(kind, dir, local);
    const auto wav = dir / name;
    auto held = platform::FileLock::acquire(wav, platform::FileLock::Open::create_new);
    // A folder that takes no file: the capture meets the same failure when it writes, and reports it.
    if (!held) return {std::move(name), nullptr};
    if (!*held) continue;  // another start, or another program, took the name a moment ago
    // An upload's conversion reserves its MP3 first and looks at the WAV's name after; this looks the other
    // way round, so that of two racing for one stem, one always sees the other.
    if (mp3_name_taken(dir / replace_all(name, ".wav", ".mp3"))) {
      (void)platform::remove_file(wav);
      continue;
    }
    return {std::move(name), std::make_shared<platform::FileLock>(std::move(**held))};
  }
  return {make_recording_path(kind, dir, local), nullptr};
}

ReservedRecording reserve_recording_path(const std::string& kind) {
  return reserve_recording_path(kind, get_recordings_dir(),
                                platform::local_calendar_time(std::chrono::system_clock::now()));
}

}  // namespace quellary::recording
