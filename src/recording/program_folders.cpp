/*
 * Works out the program's folders, creating the two subfolders when they are asked for, and checks
 * that a path lies inside a given folder. The check compares resolved paths component by
 * component, so links and ".." are gone before it decides.
 */
#include "recording/program_folders.h"

#include <string>
#include <system_error>

#include "platform/os/file_info.h"
#include "platform/os/known_folders.h"

namespace quellary::recording {
namespace {

constexpr const char* kProgramFolder = "Quellary";
constexpr const char* kRecordingsFolder = "recordings";
constexpr const char* kTempFolder = ".temp";

std::filesystem::path created_folder(const char* name) {
  std::filesystem::path dir = program_data_dir() / name;
  std::error_code ignored;  // an existing folder is no error; any other failure is the first user's to report
  std::filesystem::create_directories(dir, ignored);
  return dir;
}

// Whole-component prefix test on two resolved (absolute, normalised) paths.
bool is_within(const std::filesystem::path& base, const std::filesystem::path& path) {
  auto b = base.begin();
  auto p = path.begin();
  for (; b != base.end(); ++b, ++p) {
    // A path shorter than the base ends first and is outside; the end test must precede the
    // dereference. Comparing components keeps /data/rec from containing /data/recordings, which a
    // plain text prefix would allow.
    if (p == path.end() || b->native() != p->native()) return false;
  }
  return true;
}

}  // namespace

namespace detail {
std::filesystem::path program_data_dir_for(const std::optional<std::filesystem::path>& local_app_data) {
  return local_app_data.value_or(std::filesystem::path(".")) / kProgramFolder;
}
}  // namespace detail

std::filesystem::path program_data_dir() {
  return detail::program_data_dir_for(platform::local_app_data_dir());
}

std::filesystem::path get_recordings_dir() { return created_folder(kRecordingsFolder); }

std::filesystem::path get_temp_dir() { return created_folder(kTempFolder); }

fw::Result<std::filesystem::path> ensure_within_dir(const std::filesystem::path& base,
                                                    const std::filesystem::path& path) {
  auto resolved_base = platform::resolve_final_path(base);
  if (!resolved_base) return fw::make_error("Failed to resolve base dir: " + resolved_base.error());
  auto resolved_path = platform::resolve_final_path(path);
  if (!resolved_path) return fw::make_error("Failed to resolve path: " + resolved_path.error());
  if (!is_within(*resolved_base, *resolved_path))
    return fw::make_error("Path is outside the allowed directory");
  // Hands back the resolved path, so that the caller can work on the one that was checked and not
  // on the text it passed in.
  return std::move(resolved_path).value();
}

}  // namespace quellary::recording
