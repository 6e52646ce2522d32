#include "recording/upload_conversion.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/os/file_info.h"
#include "platform/os/file_ops.h"
#include "platform/os/os_error.h"
#include "platform/text/utf8.h"
#include "recording/converter.h"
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

// Takes the first free candidate by creating it: a name another conversion took a moment ago is skipped, and
// so is the name that a recording's WAV of the same stem (running, or waiting to be recovered) converts to.
fw::Result<std::string> reserve_output_name(const fs::path& dir, const std::string& stem) {
  for (unsigned long n = 1;; ++n) {
    const std::string candidate = n == 1 ? stem : stem + "_" + std::to_string(n);
    const std::string name = candidate + ".mp3";
    if (platform::entry_exists(dir / name) || platform::entry_exists(dir / (candidate + ".wav"))) continue;
    auto created = platform::create_new_file(dir / name);
    if (!created) return fw::make_error("Failed to create output file: " + created.error());
    if (*created) return name;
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

fw::Result<std::string> convert_uploaded_file(const std::string& source_path,
                                              const platform::Command& converter) {
  print_line("Converting uploaded file: " + source_path);
  const fs::path dir = get_recordings_dir();
  if (auto checked = check_source(source_path); !checked) return fw::make_error(checked.error());
  print_source_diagnostics(source_path);

  auto name = reserve_output_name(dir, upload_stem(source_path));
  if (!name) return fw::make_error(name.error());
  const fs::path output = dir / *name;
  print_line("Output path: " + output.string());

  const auto started = std::chrono::steady_clock::now();
  auto command = converter;
  command.args = {"-i",   source_path,  "-vn",  "-ar", "16000", "-ac",          "1",
                  "-c:a", "libmp3lame", "-b:a", "64k", "-y",    output.string()};
  auto outcome = platform::run_to_completion(command);
  if (!outcome || !outcome->succeeded()) {
    // The reserved name, or a half-written MP3, must not appear among the recordings.
    (void)platform::remove_file(output);
    if (!outcome)
      return fw::make_error("Failed to execute FFmpeg: " + outcome.error() +
                            ". Make sure FFmpeg is installed and in PATH");
    return fw::make_error("FFmpeg conversion failed: " + platform::utf8_lossy(outcome->err));
  }
  print_line("Conversion completed in " + short_duration(std::chrono::steady_clock::now() - started));
  return *name;
}

fw::Result<std::string> convert_uploaded_file(const std::string& source_path) {
  return convert_uploaded_file(source_path, ffmpeg_command());
}

}  // namespace quellary::recording
