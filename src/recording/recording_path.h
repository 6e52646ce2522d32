#pragma once

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/os/file_lock.h"

namespace quellary::recording {

// "05-Mar_09-07": day, English month abbreviation, hour and minute of `local`, whatever the process locale.
std::string recording_time_part(const std::tm& local);

// The first free WAV name for a recording of `kind` made at `local`, in `dir`: the stem with ".wav", then
// with "_2.wav", "_3.wav" and on. A name is taken when an entry of it, or of its ".mp3" twin, exists, or when
// a conversion is writing that twin. Returns the name alone.
std::string make_recording_path(const std::string& kind, const std::filesystem::path& dir,
                                const std::tm& local);

// The same at the current local time, in the recordings folder (created when missing).
std::string make_recording_path(const std::string& kind);

// A recording's file, held from its start until its stop is done with it, so that no other program's
// recovery takes it for one left over; shared by whoever must keep it held.
using RecordingFileLock = std::shared_ptr<const platform::FileLock>;

struct ReservedRecording {
  std::string name;
  RecordingFileLock lock;  // none when the folder takes no file: the capture then fails to write it
};

// Chooses the name as make_recording_path does and creates the (empty) file of that name at once, held: from
// then on the name is taken for a later recording of the same minute, an upload's conversion and another
// program alike.
ReservedRecording reserve_recording_path(const std::string& kind, const std::filesystem::path& dir,
                                         const std::tm& local);
ReservedRecording reserve_recording_path(const std::string& kind);

}  // namespace quellary::recording
