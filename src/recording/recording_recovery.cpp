#include "recording/recording_recovery.h"

#include <system_error>

#include "platform/os/file_lock.h"
#include "platform/os/file_ops.h"
#include "recording/capture_log.h"
#include "recording/converter.h"
#include "recording/wav_writer.h"

namespace quellary::recording {
namespace {

bool owned_by_running_recording(const SharedRecordingState& state, const std::filesystem::path& wav) {
  auto s = state->lock();
  return s->mic_file_path == wav || s->system_file_path == wav;
}

bool is_empty_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::file_size(path, ec) == 0 && !ec;
}

void remove_empty_recording(const std::filesystem::path& wav) {
  log_line("Removing recording without audio: " + wav.string());
  (void)platform::remove_file(wav);
}

}  // namespace

std::vector<std::filesystem::path> find_unfinished_recordings(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> wavs;
  std::error_code ec;
  std::filesystem::directory_iterator entries(dir, ec);
  for (; !ec && entries != std::filesystem::directory_iterator(); entries.increment(ec)) {
    if (entries->path().extension().native() == ".wav") wavs.push_back(entries->path());
  }
  return wavs;
}

void recover_unfinished_recordings(const SharedRecordingState& state,
                                   const std::vector<std::filesystem::path>& wavs) {
  for (const auto& wav : wavs) {
    if (owned_by_running_recording(state, wav)) continue;
    // Held for as long as it is worked on here, so another program starting meanwhile leaves it alone too.
    auto held = platform::FileLock::acquire(wav, platform::FileLock::Open::open_existing);
    if (!held || !*held) continue;  // a running program's recording, or gone
    // A start reserves its file before the capture writes its header: a file left empty holds no audio.
    if (is_empty_file(wav)) {
      remove_empty_recording(wav);
      continue;
    }
    auto audio = repair_wav_header(wav);
    if (!audio) continue;
    if (*audio == 0) {
      remove_empty_recording(wav);
      continue;
    }
    log_line("Recovering unfinished recording: " + wav.string());
    if (auto mp3 = convert_wav_to_mp3(wav); !mp3)
      log_error_line("Recovery of " + wav.string() + " failed: " + mp3.error());
  }
}

}  // namespace quellary::recording
