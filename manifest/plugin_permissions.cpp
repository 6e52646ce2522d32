// The entries of the plugins with commands: the allow/deny pairs, the opener's default URLs, and the file
// system's grouped permissions, base-folder scopes and the sets that join them.
#include <array>
#include <string>
#include <string_view>

#include "manifest/catalogue.h"

namespace quellary::manifest::detail {
namespace {

using fw::Json;
using fw::permissions::Permission;
using fw::permissions::PermissionSet;
using Names = std::span<const std::string_view>;

constexpr std::string_view kDeepLink[] = {"get_current", "is_registered", "register", "unregister"};
// A capability that needs one of the other three commands has to name it besides the default set.
constexpr std::string_view kDeepLinkDefaults[] = {"get_current"};

constexpr std::string_view kDialog[] = {"ask", "confirm", "message", "open", "save"};
// The same five commands as kDialog, listed a second time: a new command has to go into both
// tables to be granted by default.
constexpr std::string_view kDialogDefaults[] = {"ask", "confirm", "message", "save", "open"};

constexpr std::string_view kOpener[] = {"open_path", "open_url", "reveal_item_in_dir"};
// open_path is left out, so granting the opener's defaults does not bring it along.
constexpr std::string_view kOpenerDefaults[] = {"open_url", "reveal_item_in_dir"};
// Become the scope of allow-default-urls in add_opener.
constexpr std::string_view kDefaultUrls[] = {"mailto:*", "tel:*", "http://*", "https://*"};

// Passed to add_command_entry as the commands and as the defaults, so a command added here is also
// granted by default.
constexpr std::string_view kProcess[] = {"exit", "restart"};

constexpr std::string_view kUpdater[] = {"check", "download", "download_and_install", "install"};
constexpr std::string_view kUpdaterDefaults[] = {"check", "download", "install", "download_and_install"};

// Registered with an empty list of defaults, because add_fs writes the members of the default set
// itself. The command groups below draw on these names.
constexpr std::string_view kFs[] = {"copy_file",
                                    "create",
                                    "exists",
                                    "fstat",
                                    "ftruncate",
                                    "lstat",
                                    "mkdir",
                                    "open",
                                    "read",
                                    "read_dir",
                                    "read_file",
                                    "read_text_file",
                                    "read_text_file_lines",
                                    "read_text_file_lines_next",
                                    "remove",
                                    "rename",
                                    "seek",
                                    "size",
                                    "stat",
                                    "truncate",
                                    "unwatch",
                                    "watch",
                                    "write",
                                    "write_file",
                                    "write_text_file"};

// Command allow permissions that take in the commands a caller needs with them.
struct Widened {
  std::string_view command;
  // Two places, unused ones left empty: read_text_file_lines fills one, write_file both. add_fs
  // skips the empty ones.
  std::array<std::string_view, 2> also;
};
// Without the first row, a page granted only read_text_file_lines would still be refused
// read_text_file_lines_next.
constexpr Widened kWidenedAllows[] = {
    {"read_text_file_lines", {"read_text_file_lines_next", {}}},
    {"write_file", {"open", "write"}},
};

// A permission made of commands alone. The names are a view, so the array behind them has to
// outlive the group, as the constexpr arrays below do.
struct Group {
  std::string_view identifier;
  Names commands;
};
constexpr std::string_view kCreateAppDirs[] = {"mkdir", "scope-app-index"};
constexpr std::string_view kReadAppDirs[] = {
    "read_dir", "read_file",          "read_text_file", "read_text_file_lines", "read_text_file_lines_next",
    "exists",   "scope-app-recursive"};
// kReadFiles plus read_dir, watch and unwatch. The size command is not here but in kReadMeta, so
// the read sets of a folder do not admit it and the meta sets do.
constexpr std::string_view kReadAll[] = {"read_dir",
                                         "read_file",
                                         "read",
                                         "open",
                                         "read_text_file",
                                         "read_text_file_lines",
                                         "read_text_file_lines_next",
                                         "seek",
                                         "stat",
                                         "lstat",
                                         "fstat",
                                         "exists",
                                         "watch",
                                         "unwatch"};
constexpr std::string_view kReadDirs[] = {"read_dir", "stat", "lstat", "fstat", "exists"};
constexpr std::string_view kReadFiles[] = {"read_file",
                                           "read",
                                           "open",
                                           "read_text_file",
                                           "read_text_file_lines",
                                           "read_text_file_lines_next",
                                           "seek",
                                           "stat",
                                           "lstat",
                                           "fstat",
                                           "exists"};
// kReadDirs plus size.
constexpr std::string_view kReadMeta[] = {"read_dir", "stat", "lstat", "fstat", "exists", "size"};
// kWriteFiles plus mkdir. There is no open in either list; it comes with the read groups or with
// the widened permission for write_file.
constexpr std::string_view kWriteAll[] = {"mkdir",      "create",         "copy_file", "remove",
                                          "rename",     "truncate",       "ftruncate", "write",
                                          "write_file", "write_text_file"};
constexpr std::string_view kWriteFiles[] = {"create", "copy_file",  "remove",
                                            "rename", "truncate",   "ftruncate",
                                            "write",  "write_file", "write_text_file"};
// read-meta, read-all and write-all are also named in kSetShapes, and other identifiers in the
// sets add_fs builds, so a rename has to be made in both places.
const Group kGroups[] = {
    {"create-app-specific-dirs", kCreateAppDirs},
    {"read-app-specific-dirs-recursive", kReadAppDirs},
    {"read-all", kReadAll},
    {"read-dirs", kReadDirs},
    {"read-files", kReadFiles},
    {"read-meta", kReadMeta},
    {"write-all", kWriteAll},
    {"write-files", kWriteFiles},
    {"scope", {}},
    {"deny-webview-data-linux", {}},
    {"deny-webview-data-windows", {}},
};

// The base-folder tokens; every one but "app" is one folder, `$` + the token in capitals.
constexpr std::string_view kTokens[] = {"app",      "appcache",  "appconfig", "appdata",  "applocaldata",
                                        "applog",   "audio",     "cache",     "config",   "data",
                                        "desktop",  "document",  "download",  "exe",      "font",
                                        "home",     "localdata", "log",       "picture",  "public",
                                        "resource", "runtime",   "temp",      "template", "video"};
// What the token "app" stands for. With five folders its plain scope gets ten entries, where the
// scope of a one-folder token gets two.
constexpr std::string_view kAppFolders[] = {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE",
                                            "$APPLOG"};

// Which grouped permission and which scope of a token each of its six sets joins.
struct SetShape {
  std::string_view suffix;
  std::string_view group;
  // Appended to "scope-<token>"; left empty, it picks the plain scope with the folder and its
  // direct contents.
  std::string_view scope_suffix;
};
// For the token "home" the first row gives allow-home-meta, joining read-meta with
// scope-home-index, and the "read" row gives allow-home-read, joining read-all with scope-home.
constexpr SetShape kSetShapes[] = {
    {"meta", "read-meta", "-index"}, {"meta-recursive", "read-meta", "-recursive"},
    {"read", "read-all", ""},        {"read-recursive", "read-all", "-recursive"},
    {"write", "write-all", ""},      {"write-recursive", "write-all", "-recursive"},
};

// Copies each name into a string of its own, as the permissions hold strings and not views.
std::vector<std::string> strings(Names names) { return {names.begin(), names.end()}; }

Json path_entry(const std::string& pattern) { return Json{{"path", pattern}}; }

// "localdata" gives "$LOCALDATA". The shift to capitals is right only for the letters a to z, so a
// token must not hold digits, hyphens or capitals.
std::vector<std::string> token_folders(std::string_view token) {
  if (token == "app") return strings(kAppFolders);
  std::string folder = "$";
  for (char c : token) folder.push_back(static_cast<char>(c - 'a' + 'A'));
  return {folder};
}

// scope-<token>: each folder and its direct contents; -index: the folders alone; -recursive: each folder and
// everything below it.
void add_scopes(fw::permissions::PluginManifest& fs, std::string_view token) {
  const std::string base = "scope-" + std::string(token);
  // The second field, the allowed commands, stays empty in all three: a scope says where, and a
  // set has to join it with a group that says what.
  Permission direct{base, {}, {}, {}, {}}, index{base + "-index", {}, {}, {}, {}},
      recursive{base + "-recursive", {}, {}, {}, {}};
  for (const auto& folder : token_folders(token)) {
    direct.allowed_scope.push_back(path_entry(folder));
    direct.allowed_scope.push_back(path_entry(folder + "/*"));
    index.allowed_scope.push_back(path_entry(folder));
    recursive.allowed_scope.push_back(path_entry(folder));
    recursive.allowed_scope.push_back(path_entry(folder + "/**"));
  }
  fs.add(std::move(direct));
  fs.add(std::move(index));
  fs.add(std::move(recursive));
  // Six sets for each token: the 25 tokens make 150 sets on top of 75 scopes.
  for (const auto& shape : kSetShapes) {
    fs.add(PermissionSet{"allow-" + std::string(token) + "-" + std::string(shape.suffix),
                         {std::string(shape.group), base + std::string(shape.scope_suffix)}});
  }
}

void add_fs(fw::permissions::Catalogue& catalogue) {
  // A reference into the catalogue; no other plugin is added while it is in use.
  auto& fs = add_command_entry(catalogue, "fs", kFs, {});
  for (const auto& widened : kWidenedAllows) {
    // The permission has to exist by now, so this runs after add_command_entry. A command that kFs
    // lacks makes at() throw, where operator[] would quietly add an empty permission.
    auto& allowed =
        fs.permissions.at(fw::permissions::command_permission_id("allow-", widened.command)).allowed_commands;
    for (auto command : widened.also) {
      if (!command.empty()) allowed.emplace_back(command);
    }
  }
  for (const auto& group : kGroups)
    fs.add(Permission{std::string(group.identifier), strings(group.commands), {}, {}, {}});
  for (auto token : kTokens) add_scopes(fs, token);
  fs.add(PermissionSet{"deny-default", {"deny-webview-data-linux", "deny-webview-data-windows"}});
  // No folder such as download or home is named here, which is why main_window_capability grants
  // those sets one by one. deny-default is itself a set, so sets may hold sets.
  fs.default_set.members = {"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"};
}

void add_opener(fw::permissions::Catalogue& catalogue) {
  auto& opener = add_command_entry(catalogue, "opener", kOpener, kOpenerDefaults);
  // Carries URL patterns and no command; open_url itself comes from kOpenerDefaults.
  Permission urls{"allow-default-urls", {}, {}, {}, {}};
  for (auto url : kDefaultUrls) urls.allowed_scope.push_back(Json{{"url", std::string(url)}});
  opener.add(std::move(urls));
  // Appended, not assigned, so the members made from kOpenerDefaults stay.
  opener.default_set.members.emplace_back("allow-default-urls");
}

}  // namespace

// The keys given here are the prefixes main_window_capability puts before its identifiers, as in
// "deep-link:" or "fs:", so the two have to change together.
void add_plugin_entries(fw::permissions::Catalogue& catalogue) {
  add_command_entry(catalogue, "deep-link", kDeepLink, kDeepLinkDefaults);
  add_command_entry(catalogue, "dialog", kDialog, kDialogDefaults);
  add_fs(catalogue);
  add_opener(catalogue);
  add_command_entry(catalogue, "process", kProcess, kProcess);
  add_command_entry(catalogue, "updater", kUpdater, kUpdaterDefaults);
}

}  // namespace quellary::manifest::detail
