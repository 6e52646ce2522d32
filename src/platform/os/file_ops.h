#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

#include "base/result.h"

// File operations whose failures the commands report with the system's own error, so each returns the error
// code rather than throwing. A default-constructed (zero) code means success.
namespace quellary::platform {

// Writes `data` as the whole content of `path`, creating the file or truncating it first.
std::error_code write_whole_file(const std::filesystem::path& path, std::span<const std::uint8_t> data);

// Creates an empty file at `path` only if no entry of that name exists, in one step, so that two callers
// racing for the same name never both get it. True: this call created it; false: something was there.
base::Result<bool> create_new_file(const std::filesystem::path& path);

// Renames `from` to `to` but never replaces an entry that exists at `to` (the error is then EEXIST).
std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Deletes the file (or link) at `path`. A folder is not a file: it is refused with the system's error.
std::error_code remove_file(const std::filesystem::path& path);

// Opens `path` for reading and reads from it once, at most `count` bytes: the bytes read (none when the read
// fails), or nothing when it cannot be opened. Opening does not wait for a writer or a device to be ready.
std::optional<std::vector<std::uint8_t>> read_once(const std::filesystem::path& path, std::size_t count);

}  // namespace quellary::platform
