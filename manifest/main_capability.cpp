/*
 * Assembles what the window "main" may call as a list of "key:identifier" strings, then turns that
 * list into the permission manifest. main_window_capability only joins strings from the tables
 * below; nothing is held against the catalogue until build_permission_manifest resolves them.
 * Entries that do not come from the grant, the Linux data folder and the hooks of a test build,
 * are put into the manifest after the resolution.
 */
#include "manifest/main_capability.h"

#include <stdexcept>
#include <string>

#include "manifest/catalogue.h"

namespace quellary::manifest {
namespace {

using fw::permissions::command_permission_id;

constexpr std::string_view kTitleBarCommands[] = {"close",        "maximize",        "minimize",
                                                  "set_min_size", "toggle_maximize", "unmaximize"};
constexpr std::string_view kPluginDefaults[] = {"deep-link", "dialog", "opener"};
// Granted after opener:allow-open-url, so they form a list of their own; merging them into
// kPluginDefaults would change the order of the entries.
constexpr std::string_view kLaterPluginDefaults[] = {"process", "updater"};
constexpr std::string_view kReadWriteFolders[] = {"download", "home", "document"};
constexpr std::string_view kWriteOnlyFolders[] = {"desktop", "picture"};
constexpr std::string_view kReadWriteKinds[] = {"read", "read-recursive", "write", "write-recursive"};
constexpr std::string_view kWriteKinds[] = {"write", "write-recursive"};
constexpr std::string_view kSingleFileCommands[] = {"read_file", "copy_file", "write_file",
                                                    "write_text_file"};

// grant("fs", "allow-home-read") gives "fs:allow-home-read".
std::string grant(std::string_view key, std::string_view identifier) {
  return std::string(key) + ":" + std::string(identifier);
}

#ifdef QUELLARY_TEST_HOOKS
// A test build's hooks (framework/plugins/test_events.h); the release build has neither the plugin nor
// this.
void grant_test_hooks(fw::permissions::PermissionManifest& manifest,
                      const fw::permissions::Capability& main) {
  auto entries = fw::permissions::grant_entries(main);
  if (!entries) throw std::runtime_error(entries.error());
  for (const char* command : {"answer_dialog", "dialog_calls", "drop_paths", "echo_body", "emit"})
    manifest.allowed[std::string("plugin:test-hooks|") + command] = *entries;
  // The last command takes the entries by move, so it has to stay after the loop, which still
  // copies them.
  manifest.allowed["plugin:test-hooks|set_dialog_script"] = std::move(*entries);
}
#endif

}  // namespace

fw::permissions::Capability main_window_capability() {
  fw::permissions::Capability capability;
  capability.identifier = "main-window";
  capability.windows = {"main"};
  capability.local = true;
  auto& granted = capability.permissions;
  granted.push_back(grant("core", fw::permissions::kDefaultSet));
  for (auto command : kTitleBarCommands)
    granted.push_back(grant("core:window", command_permission_id("allow-", command)));
  for (auto plugin : kPluginDefaults) granted.push_back(grant(plugin, fw::permissions::kDefaultSet));
  granted.push_back(grant("opener", "allow-open-url"));
  for (auto plugin : kLaterPluginDefaults) granted.push_back(grant(plugin, fw::permissions::kDefaultSet));

  granted.push_back(grant("fs", fw::permissions::kDefaultSet));
  // Three folders times four kinds give twelve entries, from fs:allow-download-read to
  // fs:allow-document-write-recursive. The names follow the pattern by which add_scopes names its
  // sets.
  for (auto folder : kReadWriteFolders) {
    for (auto kind : kReadWriteKinds)
      granted.push_back(grant("fs", "allow-" + std::string(folder) + "-" + std::string(kind)));
  }
  for (auto folder : kWriteOnlyFolders) {
    for (auto kind : kWriteKinds)
      granted.push_back(grant("fs", "allow-" + std::string(folder) + "-" + std::string(kind)));
  }
  // The allow permission of write_file also takes in open and write, through kWidenedAllows in
  // plugin_permissions.cpp.
  for (auto command : kSingleFileCommands)
    granted.push_back(grant("fs", command_permission_id("allow-", command)));
  return capability;
}

fw::permissions::PermissionManifest build_permission_manifest() {
  const fw::permissions::Capability main = main_window_capability();
  auto resolved = fw::permissions::resolve(build_catalogue(), std::span(&main, 1));
  if (!resolved)
    throw std::runtime_error("The main window's permissions do not resolve: " + resolved.error());
#ifdef __linux__
  // The page reads the MP3 files it uploads from the program data folder.
  resolved->global_scopes["fs"].allowed.push_back(fw::Json{{"path", std::string(kLinuxProgramDataPattern)}});
#endif
#ifdef QUELLARY_TEST_HOOKS
  // Needs the resolved manifest: the hook commands are written straight into its allowed map.
  grant_test_hooks(*resolved, main);
#endif
  return std::move(*resolved);
}

}  // namespace quellary::manifest
