#pragma once

#include <filesystem>
#include <vector>

#include "recording/recording_state.h"

// Recordings that never stopped: the program ended (killed, crashed, the machine went down) while they ran
// and left their WAV files in the recordings folder.
namespace quellary::recording {

// The WAV files of the folder (extension exactly "wav"), in the listing's order: those that no program holds
// any more are left over from earlier runs.
std::vector<std::filesystem::path> find_unfinished_recordings(const std::filesystem::path& dir);

// Brings each one back as its stop would have: the header repaired from the file's size, then the conversion
// to the MP3 beside it, which deletes the WAV only when the MP3 is whole. A WAV that a running recording
// holds, in this program or another, is left to it; one without audio is removed; one not in the recordings'
// format is left as it is.
void recover_unfinished_recordings(const SharedRecordingState& state,
                                   const std::vector<std::filesystem::path>& wavs);

}  // namespace quellary::recording
