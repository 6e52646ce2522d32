#include "recording/converter.h"

#include <cstdio>
#include <mutex>

#include "platform/os/file_info.h"
#include "platform/os/file_ops.h"
#include "platform/os/os_error.h"
#include "platform/text/utf8.h"
#include "recording/partial_mp3.h"
#include "recording/wav_writer.h"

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

// Whether the MP3 made from the WAV holds all of it, judged by its size; the error is the conversion's
// failure.
fw::Status judge_mp3(const std::filesystem::path& wav_path, const std::filesystem::path& mp3_path) {
  std::error_code ec;
  const auto wav_size = std::filesystem::file_size(wav_path, ec);
  const std::uint64_t audio_bytes = !ec && wav_size > kWavHeaderBytes ? wav_size - kWavHeaderBytes : 0;
  if (audio_bytes < 2) return fw::make_error("FFmpeg conversion failed: the recording holds no audio");
  const auto mp3_size = std::filesystem::file_size(mp3_path, ec);
  // 64 kbit/s is 8,000 bytes a second, a quarter of the recording's 32,000: an MP3 well short of that lost
  // the end of the recording.
  const double expected = static_cast<double>(audio_bytes) / 4.0;
  if (ec || mp3_size == 0 || static_cast<double>(mp3_size) < 0.9 * expected)
    return fw::make_error("FFmpeg conversion failed: the MP3 file is missing or incomplete");
  return {};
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
  if (resource_path && platform::entry_exists(*resource_path))
    return platform::Command{resource_path->string(), {}};
  return platform::Command{"ffmpeg", {}};
}

platform::Command ffmpeg_command() { return ffmpeg_command_for(resource_ffmpeg_path()); }

fw::Result<std::filesystem::path> convert_wav_to_mp3(const std::filesystem::path& wav_path,
                                                     const platform::Command& converter) {
  auto mp3_path = wav_path;
  mp3_path.replace_extension("mp3");
  std::printf("Converting WAV to MP3: %s -> %s\n", wav_path.c_str(), mp3_path.c_str());
  std::fflush(stdout);

  // Written under a name of its own until it is whole: the recordings list never shows it half made, and a
  // failure removes only what this conversion wrote, never an MP3 that stands at the name already.
  auto output = PartialMp3::claim(mp3_path);
  if (!output) return fw::make_error("FFmpeg conversion failed: " + output.error());
  auto command = converter;
  // The partial file's name does not tell the converter the format, so it is told.
  command.args = {"-i",   wav_path.string(),      "-ar",  "16000", "-ac", "1",
                  "-c:a", "libmp3lame",           "-b:a", "64k",   "-f",  "mp3",
                  "-y",   output->path().string()};
  auto outcome = platform::run_to_completion(command);
  if (!outcome) return fw::make_error("Failed to execute FFmpeg: " + outcome.error());
  // The converter ran: only a whole MP3 may join the recordings.
  auto judged =
      outcome->succeeded()
          ? judge_mp3(wav_path, output->path())
          : fw::Status(fw::make_error("FFmpeg conversion failed: " + platform::utf8_lossy(outcome->err)));
  if (!judged) return fw::make_error(judged.error());
  if (auto placed = output->complete(); !placed)
    return fw::make_error("FFmpeg conversion failed: the MP3 file could not be put in place: " +
                          placed.error());

  std::printf("MP3 conversion successful\n");
  std::fflush(stdout);
  if (const auto removed = platform::remove_file(wav_path))
    std::fprintf(stderr, "Warning: Failed to delete WAV file: %s\n",
                 platform::os_error_text(removed).c_str());
  return mp3_path;
}

fw::Result<std::filesystem::path> convert_wav_to_mp3(const std::filesystem::path& wav_path) {
  return convert_wav_to_mp3(wav_path, ffmpeg_command());
}

}  // namespace quellary::recording
