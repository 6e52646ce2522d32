/*
 * Works out the base folders from the environment, the user's folder file and the platform's data
 * folder, and expands a leading variable in a scope pattern to one of them. A folder that cannot
 * be determined is left unset instead of guessed, and a pattern naming it then stays as written.
 * Expansion uses only the folders already collected, so a later change of the environment needs a
 * new collection.
 */
#include "framework/scope/base_dirs.h"

#include <cstdlib>
#include <fstream>

#include "framework/scope/glob.h"
#include "platform/os/known_folders.h"

namespace fw::scope {
namespace {

namespace fs = std::filesystem;

// An empty or relative value counts as unset, so a folder taken from the environment never depends
// on the working directory.
std::optional<fs::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return fs::path(value);
}

// The variable wins; otherwise the fallback is joined to the home folder. With home /home/u and
// fallback ".cache" that gives /home/u/.cache, and without a home there is no answer.
std::optional<fs::path> env_or(const char* name, const std::optional<fs::path>& home, const char* fallback) {
  if (auto value = absolute_env(name)) return value;
  if (!home) return std::nullopt;
  return *home / fallback;
}

// One line of user-dirs.dirs: XDG_DOWNLOAD_DIR="$HOME/Downloads". The value is "$HOME/..." or absolute.
std::optional<fs::path> user_dir_value(std::string_view line, std::string_view key, const fs::path& home) {
  // The key must start the line and be followed at once by an equals sign and a quote, so
  // comments, indented lines and longer keys do not match.
  if (line.substr(0, key.size()) != key || line.substr(key.size(), 2) != "=\"") return std::nullopt;
  auto value = line.substr(key.size() + 2);
  // The last quote on the line closes the value, and whatever follows it is dropped.
  const auto close = value.rfind('"');
  if (close == std::string_view::npos) return std::nullopt;
  value = value.substr(0, close);
  // Joined as text: with home /home/u, "$HOME/Downloads" leaves "/Downloads" and gives
  // /home/u/Downloads. The path operator / would take "/Downloads" as absolute and discard the
  // home folder.
  if (value.substr(0, 5) == "$HOME") return fs::path(home.string() + std::string(value.substr(5)));
  if (!value.empty() && value.front() == '/') return fs::path(value);
  return std::nullopt;
}

struct UserDir {
  BaseDir dir;
  std::string_view key;
  std::string_view usual_name;
};

constexpr UserDir kUserDirs[] = {
    {BaseDir::desktop, "XDG_DESKTOP_DIR", "Desktop"},
    {BaseDir::download, "XDG_DOWNLOAD_DIR", "Downloads"},
    {BaseDir::template_dir, "XDG_TEMPLATES_DIR", "Templates"},
    {BaseDir::public_share, "XDG_PUBLICSHARE_DIR", "Public"},
    {BaseDir::document, "XDG_DOCUMENTS_DIR", "Documents"},
    {BaseDir::audio, "XDG_MUSIC_DIR", "Music"},
    {BaseDir::picture, "XDG_PICTURES_DIR", "Pictures"},
    {BaseDir::video, "XDG_VIDEOS_DIR", "Videos"},
};

// Sets every folder in the table: from the file where it has a usable line, otherwise the usual
// name under home. A file that cannot be opened yields no lines, so all of them take their usual
// names.
void add_user_dirs(BaseDirectories& dirs, const fs::path& home, const std::optional<fs::path>& config) {
  std::map<BaseDir, fs::path> found;
  if (config) {
    std::ifstream file(*config / "user-dirs.dirs");
    for (std::string line; std::getline(file, line);) {
      for (const auto& user_dir : kUserDirs) {
        // Assigned rather than inserted, so the last usable line for a key wins.
        if (auto value = user_dir_value(line, user_dir.key, home)) found[user_dir.dir] = *value;
      }
    }
  }
  for (const auto& user_dir : kUserDirs) {
    auto it = found.find(user_dir.dir);
    dirs.set(user_dir.dir, it != found.end() ? it->second : home / user_dir.usual_name);
  }
}

}  // namespace

std::optional<BaseDir> base_dir_named(std::string_view variable) {
  for (const auto& [name, dir] : kBaseDirVariables) {
    if (name == variable) return dir;
  }
  return std::nullopt;
}

BaseDirectories BaseDirectories::from_environment(std::string_view identifier, const fs::path& resource_dir) {
  BaseDirectories dirs;
  const auto home = absolute_env("HOME");
  const auto config = env_or("XDG_CONFIG_HOME", home, ".config");
  const auto data = quellary::platform::local_app_data_dir();
  const auto cache = env_or("XDG_CACHE_HOME", home, ".cache");
  const std::string app(identifier);

  // Without a home the user's folders stay unset, though the variables below can still supply
  // others if they hold absolute paths.
  if (home) {
    dirs.set(BaseDir::home, *home);
    add_user_dirs(dirs, *home, config);
  }
  if (auto exe = env_or("XDG_BIN_HOME", home, ".local/bin")) dirs.set(BaseDir::exe, *exe);
  if (config) {
    dirs.set(BaseDir::config, *config);
    dirs.set(BaseDir::app_config, *config / app);
  }
  if (data) {
    dirs.set(BaseDir::data, *data);
    // Both names get the same folder here, and so do the two application data folders below.
    dirs.set(BaseDir::local_data, *data);
    dirs.set(BaseDir::font, *data / "fonts");
    dirs.set(BaseDir::app_data, *data / app);
    dirs.set(BaseDir::app_local_data, *data / app);
    dirs.set(BaseDir::app_log, *data / app / "logs");
  }
  if (cache) {
    dirs.set(BaseDir::cache, *cache);
    dirs.set(BaseDir::app_cache, *cache / app);
  }
  if (auto runtime = absolute_env("XDG_RUNTIME_DIR")) dirs.set(BaseDir::runtime, *runtime);
  // Always set, unlike the others: an unset or relative TMPDIR gives /tmp.
  dirs.set(BaseDir::temp, absolute_env("TMPDIR").value_or(fs::path("/tmp")));
  if (!resource_dir.empty()) dirs.set(BaseDir::resource, resource_dir);
  return dirs;
}

std::optional<fs::path> BaseDirectories::folder(BaseDir dir) const {
  auto it = folders_.find(dir);
  if (it == folders_.end()) return std::nullopt;
  return it->second;
}

// Only a "$" at the very start counts, and the name runs up to the first slash. An unknown
// variable or an unset folder returns the pattern unchanged, "$" included, so callers get no error
// to check.
std::string expand_base_dir(std::string_view pattern, const BaseDirectories& dirs) {
  if (pattern.empty() || pattern.front() != '$') return std::string(pattern);
  const auto end = pattern.find('/');
  // The length leaves out the "$": in "$DIR/a" the slash is at 4, so three characters from
  // position 1 give "DIR". Without a slash the name is all the rest.
  const auto name = pattern.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
  const auto dir = base_dir_named(name);
  if (!dir) return std::string(pattern);
  const auto folder = dirs.folder(*dir);
  if (!folder) return std::string(pattern);
  std::string base = folder->string();
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const auto rest = end == std::string_view::npos ? std::string_view{} : pattern.substr(end);
  if (base == "/" && !rest.empty()) base.clear();  // "/" + "/**" would never match
  // Only the folder is escaped, so a "[" or "*" in its real name matches literally while wildcards
  // in the rest of the pattern keep their meaning.
  return escape_glob(base) + std::string(rest);
}

}  // namespace fw::scope
