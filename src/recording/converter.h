#pragma once

#include <filesystem>
#include <optional>

#include "framework/result.h"
#include "platform/os/process.h"

namespace quellary::recording {

// Stores where the packaged converter lives (the resources folder beside the executable). Only the first call
// has an effect: the value is set once for the process.
void store_resource_ffmpeg_path(std::filesystem::path path);
std::optional<std::filesystem::path> resource_ffmpeg_path();

// A fresh command for the converter, without arguments: the stored resource path when an entry exists there
// now, else the bare name "ffmpeg", looked up in PATH when it is started.
platform::Command ffmpeg_command();
platform::Command ffmpeg_command_for(const std::optional<std::filesystem::path>& resource_path);

// Converts a finished recording to a 16 kHz mono 64 kbit/s MP3 beside it and deletes the WAV. Returns the MP3
// path, or an error that begins "Failed to execute FFmpeg: " or "FFmpeg conversion failed: ". Only a whole
// MP3 counts: a converter that fails, or leaves an MP3 that is missing, empty or short of the recording's
// length (or a recording without audio), fails the conversion; the WAV then stays, and so does an MP3 that
// stood at the name before, since the converter writes a partial file (partial_mp3.h) that becomes the MP3
// only once it is whole.
fw::Result<std::filesystem::path> convert_wav_to_mp3(const std::filesystem::path& wav_path);
fw::Result<std::filesystem::path> convert_wav_to_mp3(const std::filesystem::path& wav_path,
                                                     const platform::Command& converter);

}  // namespace quellary::recording
