#include "recording/recording_path.h"

#include <array>
#include <chrono>
#include <cstdio>

#include "platform/os/file_info.h"
#include "platform/os/local_time.h"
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
    if (platform::entry_exists(dir / replace_all(name, ".wav", ".mp3"))) continue;
    return name;
  }
}

std::string make_recording_path(const std::string& kind) {
  return make_recording_path(kind, get_recordings_dir(),
                             platform::local_calendar_time(std::chrono::system_clock::now()));
}

}  // namespace quellary::recording
