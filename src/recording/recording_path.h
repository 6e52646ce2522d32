#pragma once

#include <ctime>
#include <filesystem>
#include <string>

namespace quellary::recording {

// "05-Mar_09-07": day, English month abbreviation, hour and minute of `local`, whatever the process locale.
std::string recording_time_part(const std::tm& local);

// The first free WAV name for a recording of `kind` made at `local`, in `dir`: the stem with ".wav", then
// with "_2.wav", "_3.wav" and on. A name is taken when an entry of it, or of its ".mp3" twin, exists. Returns
// the name alone.
std::string make_recording_path(const std::string& kind, const std::filesystem::path& dir,
                                const std::tm& local);

// The same at the current local time, in the recordings folder (created when missing).
std::string make_recording_path(const std::string& kind);

}  // namespace quellary::recording
