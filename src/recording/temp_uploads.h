#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "framework/result.h"

// Files that the page hands over as bytes, kept in the temporary upload folder until it asks for them to go.
namespace quellary::recording {

// Stores `data` as "upload_<unix seconds>_<filtered name>" in the temporary upload folder (a name that
// filters to nothing, "." or ".." becomes "upload") and returns the full path. A file of that name is
// replaced.
fw::Result<std::string> save_temp_file(std::span<const std::uint8_t> data, const std::string& filename);
fw::Result<std::string> save_temp_file(std::span<const std::uint8_t> data, const std::string& filename,
                                       std::int64_t unix_seconds);

// Deletes a file inside the temporary upload folder; a path that names nothing is already clean.
fw::Status cleanup_temp_file(const std::string& file_path);

}  // namespace quellary::recording
