#include "recording/converter.h"

#include <cstdio>
#include <mutex>

#include "platform/os/os_error.h"
#include "platform/text/utf8.h"

namespace quellary::recording {
namespace {

struct ResourceFfmpegPath {
  std::mutex mutex;
  std::optional<std::filesystem::path> path;
};

// The one process-wide cell: written once by the setup hook, read by every converter start.
ResourceFfmpegPath& resource_cell() {
  static ResourceFfmpegPath cell;
  return cell;
}

// An entry exists when its metadata can be read (links followed).
bool entry_exists(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::status(p, ec));
}

}  // namespace

void store_resource_ffmpeg_path(std::filesystem::path path) {
  auto& cell = resource_cell();
  std::lock_guard lock(cell.mutex);
  if (!cell.path) cell.path = std::move(path);
}

std::optional<std::filesystem::path> resource_ffmpeg_path() {
  auto& cell = resource_cell();
  std::lock_guard lock(cell.mutex);
  return cell.path;
}

platform::Command ffmpeg_command_for(const std::optional<std::filesystem::path>& resource_path) {
  if (resource_path && entry_exists(*resource_path)) return platform::Command{resource_path->string(), {}};
  return platform::Command{"ffmpeg", {}};
}

platform::Command ffmpeg_command() { return ffmpeg_command_for(resource_ffmpeg_path()); }

fw::Result<std::filesystem::path> convert_wav_to_mp3(const std::filesystem::path& wav_path,
                                                     const platform::Command& converter) {
  auto mp3_path = wav_path;
  mp3_path.replace_extension("mp3");
  std::printf("Converting WAV to MP3: %s -> %s\n", wav_path.c_str(), mp3_path.c_str());
  std::fflush(stdout);

  auto command = converter;
  command.args = {"-i",   wav_path.string(), "-ar",  "16000", "-ac", "1",
                  "-c:a", "libmp3lame",      "-b:a", "64k",   "-y",  mp3_path.string()};
  auto outcome = platform::run_to_completion(command);
  if (!outcome) return fw::make_error("Failed to execute FFmpeg: " + outcome.error());
  if (!outcome->succeeded())
    return fw::make_error("FFmpeg conversion failed: " + platform::utf8_lossy(outcome->err));

  // A converter that reports success without leaving an MP3 must not cost the user the recording.
  std::error_code ec;
  const auto mp3_size = std::filesystem::file_size(mp3_path, ec);
  if (ec || mp3_size == 0)
    return fw::make_error("FFmpeg conversion failed: the MP3 file is missing or empty");

  std::printf("MP3 conversion successful\n");
  std::fflush(stdout);
  if (!std::filesystem::remove(wav_path, ec) || ec) {
    std::fprintf(stderr, "Warning: Failed to delete WAV file: %s\n",
                 platform::os_error_text(ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory))
                     .c_str());
  }
  return mp3_path;
}

fw::Result<std::filesystem::path> convert_wav_to_mp3(const std::filesystem::path& wav_path) {
  return convert_wav_to_mp3(wav_path, ffmpeg_command());
}

}  // namespace quellary::recording
