#pragma once

#include <chrono>
#include <string>

#include "framework/result.h"
#include "platform/os/process.h"

// Media that the user brings (audio or video anywhere on the machine) converted to the recordings' own MP3
// form, 16 kHz mono 64 kbit/s, in the recordings folder.
namespace quellary::recording {

// Converts the file at `source_path`, which must be an absolute path of an existing regular file, and returns
// the MP3's file name in the recordings folder (talk.mp3, or talk_2.mp3 and on when that is taken, or when a
// recording's talk.wav would become it). The name is reserved by creating its partial file before the
// converter runs, so two conversions at once never share one, and the MP3 appears only once it is whole; when
// the conversion fails the partial file is removed again. The source is only read, but for a recording kept
// in the recordings folder as its WAV (its conversion failed at its stop): that one is converted as its stop
// would have done, into the MP3 of its own name, and the WAV goes once the MP3 is whole.
fw::Result<std::string> convert_uploaded_file(const std::string& source_path);
fw::Result<std::string> convert_uploaded_file(const std::string& source_path,
                                              const platform::Command& converter);

// The source's file name without its last extension ("archive.tar.gz" gives "archive.tar", ".hidden" stays);
// a trailing separator is not part of the name; "uploaded" when there is no name or it is not valid UTF-8.
std::string upload_stem(const std::string& source_path);

// An elapsed time in the short notation with its unit: "2.25s", "840ms", "12.5µs", "7ns".
std::string short_duration(std::chrono::nanoseconds elapsed);

}  // namespace quellary::recording
