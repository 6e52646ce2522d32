#include "recording/upload_conversion.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/os/file_info.h"
#include "platform/os/file_lock.h"
#include "platform/os/file_ops.h"
#include "platform/os/os_error.h"
#include "platform/text/utf8.h"
#include "recording/converter.h"
#include "recording/partial_mp3.h"
#include "recording/program_folders.h"

namespace quellary::recording {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPeekBytes = 16;

void print_line(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// The web page names the source; the converter would read a URL or a protocol ("http:", "concat:") or a
// device as readily as a file. Only an absolute path of a regular file is taken.
fw::Status check_source(const std::string& source_path) {
  if (!fs::path(source_path).is_absolute()) return fw::make_error("Source path must be an absolute path");
  std::error_code ec;
  if (!fs::is_regular_file(fs::status(source_path, ec)))
    return fw::make_error("Source path must name an existing file");
  return {};
}

void print_source_diagnostics(const std::string& source_path) {
  std::error_code ec;
  const auto status = fs::status(source_path, ec);
  const auto size = ec ? 0 : fs::file_size(source_path, ec);
  if (ec) {
    print_line("Source file metadata error: " + platform::os_error_text(ec));
  } else {
    const bool is_file = status.type() != fs::file_type::directory && status.type() != fs::file_type::symlink;
    print_line("Source file: " + std::to_string(size) + " bytes, is_file=" + (is_file ? "true" : "false"));
  }

  const auto bytes = platform::read_once(source_path, kPeekBytes);
  if (!bytes) return;
  std::string line = "First " + std::to_string(bytes->size()) + " bytes: [";
  char hex[3];
  for (std::size_t i = 0; i < bytes->size(); ++i) {
    std::snprintf(hex, sizeof hex, "%02X", (*bytes)[i]);
    line += (i == 0 ? "" : ", ") + std::string(hex);
  }
  print_line(line + "]");
}

struct ReservedOutput {
  std::string name;
  PartialMp3 output;
};

// Takes the first free candidate by creating its partial file: a name another conversion took a moment ago is
// skipped, and so is the name that a recording's WAV of the same stem (running, or waiting to be recovered)
// converts to. The names are looked at once more after the reservation, since a recording's start reserves
// its WAV first and looks at the MP3's names after: of an upload and a start racing for one stem, one always
// sees the other.
fw::Result<ReservedOutput> reserve_output_name(const fs::path& dir, const std::string& stem) {
  for (unsigned long n = 1;; ++n) {
    const std::string candidate = n == 1 ? stem : stem + "_" + std::to_string(n);
    const std::string name = candidate + ".mp3";
    auto taken = [&] {
      return platform::entry_exists(dir / name) || platform::entry_exists(dir / (candidate + ".wav"));
    };
    if (taken()) continue;
    auto reserved = PartialMp3::reserve(dir / name);
    if (!reserved) return fw::make_error("Failed to create output file: " + reserved.error());
    if (!*reserved || taken()) continue;
    return ReservedOutput{name, std::move(**reserved)};
  }
}

}  // namespace

std::string upload_stem(const std::string& source_path) {
  std::string path = source_path;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::string name = fs::path(path).filename().native();
  if (name.empty() || name == "/" || name == "." || name == "..") return "uploaded";
  const auto dot = name.rfind('.');
  const std::string stem = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
  if (platform::utf8_lossy(stem) != stem) return "uploaded";
  return stem;
}

std::string short_duration(std::chrono::nanoseconds elapsed) {
  const long long ns = elapsed.count() < 0 ? 0 : elapsed.count();
  struct Unit {
    long long size;
    const char* name;
  };
  static constexpr Unit kUnits[] = {{1000000000LL, "s"}, {1000000LL, "ms"}, {1000LL, "µs"}, {1LL, "ns"}};
  for (const auto& unit : kUnits) {
    if (ns < unit.size && unit.size != 1) continue;
    std::string text = std::to_string(ns / unit.size);
    if (const long long rest = ns % unit.size; rest != 0) {
      std::string fraction = std::to_string(rest);
      // Left-pad to the unit's digits, then drop the trailing zeros.
      const std::size_t digits = std::to_string(unit.size).size() - 1;
      fraction.insert(0, digits - fraction.size(), '0');
      fraction.erase(fraction.find_last_not_of('0') + 1);
      text += "." + fraction;
    }
    return text + unit.name;
  }
  return "0ns";
}

namespace {

// A recording whose conversion failed at its stop stays in the folder as its WAV. Converted like an upload,
// it would get an MP3 of another name beside it and stay, and the next start's recovery would make a second
// MP3 of it: so it is converted as its stop would have done, into the MP3 of its own name, which the WAV then
// makes way for. One that a running recording still writes is not taken.
bool is_kept_recording(const fs::path& source, const fs::path& dir) {
  std::error_code ec;
  return source.extension().native() == ".wav" && fs::equivalent(source.parent_path(), dir, ec) && !ec;
}

fw::Result<std::string> convert_kept_recording(const fs::path& wav, const platform::Command& converter) {
  auto held = platform::FileLock::acquire(wav, platform::FileLock::Open::open_existing);
  if (!held) return fw::make_error("Failed to open the recording: " + held.error());
  if (!*held) return fw::make_error("The recording is still being written");
  auto mp3 = convert_wav_to_mp3(wav, converter);
  if (!mp3) return fw::make_error(mp3.error());
  return mp3->filename().string();
}

}  // namespace

fw::Result<std::string> convert_uploaded_file(const std::string& source_path,
                                              const platform::Command& converter) {
  print_line("Converting uploaded file: " + source_path);
  const fs::path dir = get_recordings_dir();
  if (auto checked = check_source(source_path); !checked) return fw::make_error(checked.error());
  print_source_diagnostics(source_path);
  if (is_kept_recording(source_path, dir)) return convert_kept_recording(source_path, converter);

  auto reserved = reserve_output_name(dir, upload_stem(source_path));
  if (!reserved) return fw::make_error(reserved.error());
  print_line("Output path: " + (dir / reserved->name).string());

  const auto started = std::chrono::steady_clock::now();
  auto command = converter;
  // Written to the partial file, which joins the recordings only once the converter has succeeded; what a
  // failure leaves goes with the reservation.
  command.args = {"-i",  source_path, "-vn",  "-ar",        "16000",
                  "-ac", "1",         "-c:a", "libmp3lame", "-b:a",
                  "64k", "-f",        "mp3",  "-y",         reserved->output.path().string()};
  auto outcome = platform::run_to_completion(command);
  if (!outcome)
    return fw::make_error("Failed to execute FFmpeg: " + outcome.error() +
                          ". Make sure FFmpeg is installed and in PATH");
  if (!outcome->succeeded())
    return fw::make_error("FFmpeg conversion failed: " + platform::utf8_lossy(outcome->err));
  if (auto placed = reserved->output.complete(); !placed)
    return fw::make_error("Failed to create output file: " + placed.error());
  print_line("Conversion completed in " + short_duration(std::chrono::steady_clock::now() - started));
  return reserved->name;
}

fw::Result<std::string> convert_uploaded_file(const std::string& source_path) {
  return convert_uploaded_file(source_path, ffmpeg_command());
}

}  // namespace quellary::recording
