#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace fw::scope {

// The folders that a scope pattern may start with, written `$` + the name in capitals ("$HOME/**").
enum class BaseDir {
  app_cache,
  app_config,
  app_data,
  app_local_data,
  app_log,
  audio,
  cache,
  config,
  data,
  desktop,
  document,
  download,
  exe,
  font,
  home,
  local_data,
  picture,
  public_share,
  resource,
  runtime,
  temp,
  template_dir,
  video,
};

// The variable names the resolver knows, in byte order. There is deliberately no "LOG": the systems this
// program runs on have no user-wide log folder, so a pattern "$LOG/..." stays literal text and matches
// nothing.
inline constexpr std::array<std::pair<std::string_view, BaseDir>, 23> kBaseDirVariables{{
    {"APPCACHE", BaseDir::app_cache},
    {"APPCONFIG", BaseDir::app_config},
    {"APPDATA", BaseDir::app_data},
    {"APPLOCALDATA", BaseDir::app_local_data},
    {"APPLOG", BaseDir::app_log},
    {"AUDIO", BaseDir::audio},
    {"CACHE", BaseDir::cache},
    {"CONFIG", BaseDir::config},
    {"DATA", BaseDir::data},
    {"DESKTOP", BaseDir::desktop},
    {"DOCUMENT", BaseDir::document},
    {"DOWNLOAD", BaseDir::download},
    {"EXE", BaseDir::exe},
    {"FONT", BaseDir::font},
    {"HOME", BaseDir::home},
    {"LOCALDATA", BaseDir::local_data},
    {"PICTURE", BaseDir::picture},
    {"PUBLIC", BaseDir::public_share},
    {"RESOURCE", BaseDir::resource},
    {"RUNTIME", BaseDir::runtime},
    {"TEMP", BaseDir::temp},
    {"TEMPLATE", BaseDir::template_dir},
    {"VIDEO", BaseDir::video},
}};

std::optional<BaseDir> base_dir_named(std::string_view variable);

// Where each base folder is for one application. On Linux:
//   HOME          $HOME, else the password database
//   CONFIG        $XDG_CONFIG_HOME, else ~/.config
//   DATA          the local application-data folder ($XDG_DATA_HOME, else ~/.local/share); LOCALDATA the same
//   CACHE         $XDG_CACHE_HOME, else ~/.cache
//   FONT          DATA/fonts
//   EXE           $XDG_BIN_HOME, else ~/.local/bin
//   RUNTIME       $XDG_RUNTIME_DIR (absent when unset)
//   TEMP          $TMPDIR, else /tmp
//   RESOURCE      the folder of the program's executable (given)
//   AUDIO, DESKTOP, DOCUMENT, DOWNLOAD, PICTURE, PUBLIC, TEMPLATE, VIDEO: the XDG user folders from
//                 CONFIG/user-dirs.dirs, else their usual names below the home folder (Music, Desktop, ...)
//   APPCONFIG, APPDATA, APPLOCALDATA, APPCACHE: CONFIG, DATA, LOCALDATA, CACHE + the identifier
//   APPLOG        LOCALDATA + the identifier + "logs"
// Environment values that are empty or relative are ignored, as the XDG rules say. Nothing is created or
// resolved here.
class BaseDirectories {
 public:
  BaseDirectories() = default;
  static BaseDirectories from_environment(std::string_view identifier,
                                          const std::filesystem::path& resource_dir);

  std::optional<std::filesystem::path> folder(BaseDir dir) const;
  void set(BaseDir dir, std::filesystem::path folder) { folders_[dir] = std::move(folder); }

 private:
  std::map<BaseDir, std::filesystem::path> folders_;
};

// A pattern with its leading variable replaced by that folder, the folder's glob characters escaped. A
// pattern that does not start with a known variable followed by "/" or its end, or whose folder is absent,
// comes back unchanged.
std::string expand_base_dir(std::string_view pattern, const BaseDirectories& dirs);

}  // namespace fw::scope
