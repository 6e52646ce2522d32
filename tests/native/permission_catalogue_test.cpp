// The permission catalogue of the framework's areas and the plugins, and its resolution for window "main".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "manifest/catalogue.h"
#include "manifest/main_capability.h"

namespace quellary {
namespace {

using fw::Json;
using fw::permissions::Catalogue;
using fw::permissions::PermissionManifest;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Built on the first call and kept until the program ends, so the references and iterators that
// the tests take from it stay valid while they are in use. It is const, so no test can change what
// another one sees.
const Catalogue& catalogue() {
  static const Catalogue built = manifest::build_catalogue();
  return built;
}

// The grant as the application resolves it, built once like the catalogue. It is read through at()
// and contains(), because a lookup on a const map cannot add a missing key.
const PermissionManifest& resolved() {
  static const PermissionManifest built = manifest::build_permission_manifest();
  return built;
}

// Takes any map whose elements unpack into a key and a value, and returns the keys in the order
// the map iterates. Nothing is sorted here, so the order checks below test the map's own ordering.
std::vector<std::string> keys_of(const auto& map) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : map) keys.push_back(key);
  return keys;
}

// Expands one identifier and writes each permission reached as "key:identifier", in the order
// expand() reports them. A failed expansion is recorded as a test failure and gives an empty list.
// EXPECT is used because ASSERT returns without a value and would not compile in a function that
// returns one.
std::vector<std::string> expanded_ids(std::string_view key, std::string_view identifier) {
  auto reached = fw::permissions::expand(catalogue(), key, identifier);
  EXPECT_TRUE(reached) << (reached ? "" : reached.error());
  std::vector<std::string> ids;
  if (reached) {
    for (const auto& r : *reached) ids.push_back(r.key + ":" + r.permission->identifier);
  }
  return ids;
}

// An entry without a "path" is written out as its JSON text, so an entry of another shape appears
// in the failed comparison instead of throwing from at().
std::vector<std::string> path_patterns(const std::vector<Json>& entries) {
  std::vector<std::string> patterns;
  for (const auto& e : entries)
    patterns.push_back(e.contains("path") ? e.at("path").get<std::string>() : e.dump());
  return patterns;
}

// Appends whole copies of the block one after another, so a block of four patterns repeated twice
// gives eight, with the order inside each copy unchanged.
std::vector<std::string> repeat(std::vector<std::string> block, int times) {
  std::vector<std::string> out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), block.begin(), block.end());
  return out;
}

std::vector<std::string> folder_block(const std::string& folder) {
  return {folder, folder + "/*", folder, folder + "/**"};
}

// Sizes of the whole catalogue and of its resolution, in one table.
TEST(PermissionCatalogueTest, CountsOfTheCatalogueAndTheGrant) {
  // The loop fills two groups of totals, one for the keys that begin with "core" and one for the
  // plugins. The totals must agree with the rows per key in the table: the nine areas' commands,
  // 15+4+5+22+8+1+12+18+78, make 163, and the plugins' permissions, 8+10+136+7+4+8, make 173.
  std::size_t core_commands = 0, core_permissions = 0, core_area_defaults = 0;
  std::size_t plugin_permissions = 0, plugin_sets = 0, plugin_scope_entries = 0;
  for (const auto& [key, entry] : catalogue()) {
    // rfind with start position 0 can match only at the beginning, so this is a prefix test. It
    // takes in "core" itself as well as "core:app" and the other areas.
    const bool core = key.rfind("core", 0) == 0;
    std::size_t scope_entries = 0;
    for (const auto& [id, p] : entry.permissions)
      scope_entries += p.allowed_scope.size() + p.denied_scope.size();
    if (core) {
      core_permissions += entry.permissions.size();
      // A core command has one allow- and one deny- permission, so the commands are half the
      // permissions: 326 / 2 = 163. The key "core" has no permissions and adds nothing.
      core_commands += entry.permissions.size() / 2;
      // "core" is left out because its nine members name the default sets of the areas, not
      // permissions. The areas' own members add up to 92, the same number that expanding "core"
      // with "default" must reach.
      if (key != "core") core_area_defaults += entry.default_set.members.size();
      EXPECT_TRUE(entry.sets.empty()) << key;
      EXPECT_EQ(scope_entries, 0u) << key;
    } else {
      plugin_permissions += entry.permissions.size();
      plugin_sets += entry.sets.size();
      plugin_scope_entries += scope_entries;
    }
  }
  std::map<std::string, std::size_t> per_namespace;
  for (const auto& [command, entries] : resolved().allowed) {
    // Skips the seven characters of "plugin:" and stops at the bar. In "plugin:fs|copy_file" the
    // bar is at index 9, so substr(7, 2) gives "fs".
    per_namespace[command.substr(7, command.find('|') - 7)] += 1;
  }
#ifdef __linux__
  // The 32 patterns are blocks of four: two each for the download, home and document folders,
  // which makes 24, and one each for the desktop and picture folders, which makes 8. The expected
  // order in the next test has to change together with this number.
  const std::size_t fs_global = 33;  // the program data folder besides the 32 granted patterns
#else
  const std::size_t fs_global = 32;
#endif

  struct Count {
    const char* what;
    std::size_t actual;
    std::size_t expected;
  };
  // The rows are evaluated from top to bottom, and that matters here: the number of namespaces is
  // read before the rows that use operator[], which inserts a missing name with count 0. The
  // test-hooks namespace is subtracted from both allow-list totals if it is present. The fifteen
  // namespace rows must add up to the 138 keys.
  const std::vector<Count> counts = {
      {"catalogue keys", catalogue().size(), 16},
      {"core commands", core_commands, 163},
      {"core permissions", core_permissions, 326},
      {"members of the nine area default sets", core_area_defaults, 92},
      {"members of the core default set", catalogue().at("core").default_set.members.size(), 9},
      {"core:app commands", catalogue().at("core:app").permissions.size() / 2, 15},
      {"core:event commands", catalogue().at("core:event").permissions.size() / 2, 4},
      {"core:image commands", catalogue().at("core:image").permissions.size() / 2, 5},
      {"core:menu commands", catalogue().at("core:menu").permissions.size() / 2, 22},
      {"core:path commands", catalogue().at("core:path").permissions.size() / 2, 8},
      {"core:resources commands", catalogue().at("core:resources").permissions.size() / 2, 1},
      {"core:tray commands", catalogue().at("core:tray").permissions.size() / 2, 12},
      {"core:webview commands", catalogue().at("core:webview").permissions.size() / 2, 18},
      {"core:window commands", catalogue().at("core:window").permissions.size() / 2, 78},
      {"core:window default members", catalogue().at("core:window").default_set.members.size(), 28},
      {"plugin permissions", plugin_permissions, 173},
      {"plugin permission sets", plugin_sets, 151},
      {"plugin scope entries", plugin_scope_entries, 149},
      {"deep-link permissions", catalogue().at("deep-link").permissions.size(), 8},
      {"dialog permissions", catalogue().at("dialog").permissions.size(), 10},
      {"fs permissions", catalogue().at("fs").permissions.size(), 136},
      {"opener permissions", catalogue().at("opener").permissions.size(), 7},
      {"process permissions", catalogue().at("process").permissions.size(), 4},
      {"updater permissions", catalogue().at("updater").permissions.size(), 8},
      {"core default expansion", expanded_ids("core", "default").size(), 92},
      {"allow-list keys",
       resolved().allowed.size() - (per_namespace.count("test-hooks") ? per_namespace.at("test-hooks") : 0),
       138},
      {"allow-list namespaces", per_namespace.size() - per_namespace.count("test-hooks"), 15},
      {"app", per_namespace["app"], 8},
      {"deep-link", per_namespace["deep-link"], 1},
      {"dialog", per_namespace["dialog"], 5},
      {"event", per_namespace["event"], 4},
      {"fs", per_namespace["fs"], 26},
      {"image", per_namespace["image"], 5},
      {"menu", per_namespace["menu"], 22},
      {"opener", per_namespace["opener"], 2},
      {"path", per_namespace["path"], 8},
      {"process", per_namespace["process"], 2},
      {"resources", per_namespace["resources"], 1},
      {"tray", per_namespace["tray"], 12},
      {"updater", per_namespace["updater"], 4},
      {"webview", per_namespace["webview"], 4},
      {"window", per_namespace["window"], 34},
      {"entries of plugin:opener|open_url", resolved().allowed.at("plugin:opener|open_url").size(), 2},
      {"entries of plugin:fs|copy_file", resolved().allowed.at("plugin:fs|copy_file").size(), 11},
      {"entries of plugin:window|close", resolved().allowed.at("plugin:window|close").size(), 1},
      {"denied keys", resolved().denied.size(), 0},
      {"command scopes", resolved().command_scopes.size(), 0},
      {"global scope keys", resolved().global_scopes.size(), 2},
      {"fs global entries", resolved().global_scopes.at("fs").allowed.size(), fs_global},
      {"fs global denied", resolved().global_scopes.at("fs").denied.size(), 0},
      {"opener global entries", resolved().global_scopes.at("opener").allowed.size(), 4},
  };
  // EXPECT lets the loop go on after a mismatch, so one run shows each number that has moved, with
  // its label. A change to the catalogue usually touches several rows at once.
  for (const auto& c : counts) EXPECT_EQ(c.actual, c.expected) << c.what;
  EXPECT_FALSE(resolved().check_own_commands);
}

// Two orders are kept apart here. Maps iterate by key, while the members of a default set stay as
// they were listed, and expansion follows that listed order. ElementsAre compares position by
// position, so a reordering fails even when the contents are the same.
TEST(PermissionCatalogueTest, KeysIdentifiersAndMembersKeepTheirOrders) {
  EXPECT_THAT(keys_of(catalogue()),
              ElementsAre("core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                          "core:resources", "core:tray", "core:webview", "core:window", "deep-link", "dialog",
                          "fs", "opener", "process", "updater"));
  EXPECT_THAT(catalogue().at("core").default_set.members,
              ElementsAre("core:path:default", "core:event:default", "core:window:default",
                          "core:webview:default", "core:app:default", "core:image:default",
                          "core:resources:default", "core:menu:default", "core:tray:default"));
  // Members keep their listed order; maps iterate by identifier.
  EXPECT_THAT(catalogue().at("core:event").default_set.members,
              ElementsAre("allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"));
  EXPECT_EQ(catalogue().at("core:path").default_set.members.front(), "allow-resolve-directory");
  // The listed order is visibly not the sorted one, since allow-version comes first. The same
  // eight commands appear sorted in the test of the main window's grant, because there they are
  // map keys.
  EXPECT_THAT(catalogue().at("core:app").default_set.members,
              ElementsAre("allow-version", "allow-name", "allow-toolkit-version", "allow-identifier",
                          "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
                          "allow-supports-multiple-windows"));
  EXPECT_THAT(catalogue().at("dialog").default_set.members,
              ElementsAre("allow-ask", "allow-confirm", "allow-message", "allow-save", "allow-open"));
  EXPECT_THAT(catalogue().at("updater").default_set.members,
              ElementsAre("allow-check", "allow-download", "allow-install", "allow-download-and-install"));
  EXPECT_THAT(catalogue().at("opener").default_set.members,
              ElementsAre("allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"));
  // Members may be permissions or sets. The first two stand for themselves in the expansion
  // checked below, while deny-default is a set that opens into two permissions.
  EXPECT_THAT(catalogue().at("fs").default_set.members,
              ElementsAre("create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"));

  // Map order: all allow- before all deny-, "-" before letters, and the framework-version command between
  // supports_multiple_windows and version.
  auto app_ids = keys_of(catalogue().at("core:app").permissions);
  // The area has 15 commands and so 30 permissions. Indexes 0 to 14 hold the allow- half and index
  // 15 is the first of the deny- half. A new app command moves these indexes.
  EXPECT_EQ(app_ids.front(), "allow-app-hide");
  EXPECT_EQ(app_ids[12], "allow-supports-multiple-windows");
  EXPECT_EQ(app_ids[13], "allow-toolkit-version");
  EXPECT_EQ(app_ids[14], "allow-version");
  EXPECT_EQ(app_ids[15], "deny-app-hide");
  auto fs_ids = keys_of(catalogue().at("fs").permissions);
  // Compares positions in the sorted key list. Pass only identifiers that the plugin has, because
  // find() places a missing one at the end, after all the others.
  auto before = [&](const std::string& a, const std::string& b) {
    return std::find(fs_ids.begin(), fs_ids.end(), a) < std::find(fs_ids.begin(), fs_ids.end(), b);
  };
  // These pairs pin plain byte order. A name that is a prefix of another comes first, and "-"
  // sorts before letters, so "scope-app-recursive" comes before "scope-appcache".
  EXPECT_TRUE(before("allow-read", "allow-read-dir"));
  EXPECT_TRUE(before("scope", "scope-app"));
  EXPECT_TRUE(before("scope-app-recursive", "scope-appcache"));
  auto menu_ids = keys_of(catalogue().at("core:menu").permissions);
  // The names first differ after "window", where one has "-" and the other "s", so the shorter
  // word comes first here too.
  EXPECT_TRUE(std::find(menu_ids.begin(), menu_ids.end(), "allow-set-as-window-menu") <
              std::find(menu_ids.begin(), menu_ids.end(), "allow-set-as-windows-menu-for-nsapp"));

  // The expected global file scope in the order of the grant, duplicates included. The first three
  // folders are doubled and the last two are not, so the blocks hold 8+8+8+4+4 = 32 patterns.
  std::vector<std::string> fs_order;
  for (auto block :
       {repeat(folder_block("$DOWNLOAD"), 2), repeat(folder_block("$HOME"), 2),
        repeat(folder_block("$DOCUMENT"), 2), folder_block("$DESKTOP"), folder_block("$PICTURE")})
    fs_order.insert(fs_order.end(), block.begin(), block.end());
#ifdef __linux__
  // The additional Linux pattern comes after all the folder blocks. It is the 33rd entry in the
  // count above.
  fs_order.push_back("$LOCALDATA/Quellary/**");
#endif
  EXPECT_THAT(path_patterns(resolved().global_scopes.at("fs").allowed), ElementsAreArray(fs_order));
  EXPECT_EQ(Json(resolved().global_scopes.at("opener").allowed),
            Json::parse(R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])"));
}

TEST(PermissionCatalogueTest, SpecialEntriesAndExpansions) {
  const auto& fs = catalogue().at("fs");
  const auto& core = catalogue().at("core");
  // "core" answers only to "default"; "default" is in no map.
  EXPECT_TRUE(core.permissions.empty());
  // allow-version does exist, but under "core:app". Expansion under "core" must fail and not
  // search the areas for it.
  EXPECT_FALSE(fw::permissions::expand(catalogue(), "core", "allow-version"));
  for (const auto& [key, entry] : catalogue()) {
    // The default set is held in a field of its own, so looking up "default" among the permissions
    // or the sets has to give null. Code that wants the default set must read default_set.
    EXPECT_EQ(entry.find_permission("default"), nullptr) << key;
    EXPECT_EQ(entry.find_set("default"), nullptr) << key;
  }

  // An allow- permission may carry more commands than its name says, here the open and write calls
  // that go with write_file. Its deny- counterpart below lists write_file alone, so neither list
  // can be derived from the other.
  EXPECT_THAT(fs.permissions.at("allow-write-file").allowed_commands,
              ElementsAre("write_file", "open", "write"));
  EXPECT_THAT(fs.permissions.at("deny-write-file").denied_commands, ElementsAre("write_file"));
  EXPECT_THAT(fs.permissions.at("allow-read-text-file-lines").allowed_commands,
              ElementsAre("read_text_file_lines", "read_text_file_lines_next"));
  EXPECT_THAT(catalogue().at("core:menu").permissions.at("allow-remove-at").allowed_commands,
              ElementsAre("remove_at"));
  EXPECT_THAT(catalogue().at("core:resources").default_set.members, ElementsAre("allow-close"));

  EXPECT_THAT(path_patterns(fs.permissions.at("scope-app").allowed_scope),
              ElementsAre("$APPCONFIG", "$APPCONFIG/*", "$APPDATA", "$APPDATA/*", "$APPLOCALDATA",
                          "$APPLOCALDATA/*", "$APPCACHE", "$APPCACHE/*", "$APPLOG", "$APPLOG/*"));
  EXPECT_THAT(path_patterns(fs.permissions.at("scope-home-index").allowed_scope), ElementsAre("$HOME"));
  EXPECT_THAT(path_patterns(fs.permissions.at("scope-home-recursive").allowed_scope),
              ElementsAre("$HOME", "$HOME/**"));
  EXPECT_THAT(path_patterns(fs.permissions.at("scope-log").allowed_scope), ElementsAre("$LOG", "$LOG/*"));
  // A set like this joins a permission for commands with one for a scope. scope-home-index,
  // checked above, holds only "$HOME", so the set covers that single pattern.
  EXPECT_THAT(fs.sets.at("allow-home-meta").members, ElementsAre("read-meta", "scope-home-index"));
  EXPECT_THAT(fs.sets.at("allow-app-write-recursive").members,
              ElementsAre("write-all", "scope-app-recursive"));

  // Both platforms' deny permissions are expected whatever system the test runs on, since
  // expansion does not filter by platform.
  EXPECT_THAT(expanded_ids("fs", "deny-default"),
              ElementsAre("fs:deny-webview-data-linux", "fs:deny-webview-data-windows"));
  // A nested set is opened at the place where it is listed: two permissions followed by a set of
  // two give four entries, with the set's own members last.
  EXPECT_THAT(expanded_ids("fs", "default"),
              ElementsAre("fs:create-app-specific-dirs", "fs:read-app-specific-dirs-recursive",
                          "fs:deny-webview-data-linux", "fs:deny-webview-data-windows"));
  // The core defaults: path first, tray last, nothing denied, no deny- in any default set.
  auto core_defaults = expanded_ids("core", "default");
  EXPECT_EQ(core_defaults.front(), "core:path:allow-resolve-directory");
  EXPECT_EQ(core_defaults.back(), "core:tray:allow-set-show-menu-on-left-click");
  // The colon in front ties the match to the start of the identifier, so a "deny-" further inside
  // a name would not count.
  for (const auto& id : core_defaults) EXPECT_EQ(id.find(":deny-"), std::string::npos) << id;
}

// Checks the grant from both sides: each allowed command belongs to the window "main" alone, and
// the commands of the listed namespaces are exactly these. A wider grant therefore fails here even
// if the totals in the table were adjusted to it.
TEST(PermissionCatalogueTest, TheMainWindowIsGrantedExactlyItsCommands) {
  std::map<std::string, std::vector<std::string>> by_namespace;
  for (const auto& [command, entries] : resolved().allowed) {
    const auto bar = command.find('|');
    // For "plugin:fs|copy_file" this files "copy_file" under "fs". The allow-list iterates by key,
    // so each namespace's commands arrive sorted and can be compared in order.
    by_namespace[command.substr(7, bar - 7)].push_back(command.substr(bar + 1));
    for (const auto& entry : entries) {
      EXPECT_FALSE(entry.remote_origin) << command;
      // ASSERT, because the next check reads windows[0], which must not be touched if the list is
      // empty.
      ASSERT_EQ(entry.windows.size(), 1u) << command;
      EXPECT_EQ(entry.windows[0].pattern(), "main");
      EXPECT_TRUE(entry.webviews.empty());
      // No entry refers to a scope of its own, which agrees with the count of zero command scopes
      // in the table.
      EXPECT_FALSE(entry.scope_id);
    }
  }
  EXPECT_THAT(
      by_namespace["fs"],
      ElementsAre("copy_file", "create", "exists", "fstat", "ftruncate", "lstat", "mkdir", "open", "read",
                  "read_dir", "read_file", "read_text_file", "read_text_file_lines",
                  "read_text_file_lines_next", "remove", "rename", "scope-app-index", "scope-app-recursive",
                  "seek", "stat", "truncate", "unwatch", "watch", "write", "write_file", "write_text_file"));
  EXPECT_THAT(
      by_namespace["window"],
      ElementsAre("activity_name", "available_monitors", "close", "current_monitor", "cursor_position",
                  "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize",
                  "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
                  "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
                  "is_resizable", "is_visible", "maximize", "minimize", "monitor_from_point",
                  "outer_position", "outer_size", "primary_monitor", "scale_factor", "scene_identifier",
                  "set_min_size", "theme", "title", "toggle_maximize", "unmaximize"));
  EXPECT_THAT(by_namespace["app"],
              ElementsAre("bundle_type", "identifier", "name", "register_listener", "remove_listener",
                          "supports_multiple_windows", "toolkit_version", "version"));
  EXPECT_THAT(by_namespace["webview"], ElementsAre("get_all_webviews", "internal_toggle_devtools",
                                                   "webview_position", "webview_size"));
  EXPECT_THAT(by_namespace["opener"], ElementsAre("open_url", "reveal_item_in_dir"));
  EXPECT_THAT(by_namespace["deep-link"], ElementsAre("get_current"));
  // The exact lists above already rule these out. Naming them makes a grant that grew too wide
  // fail with the command's own name.
  for (const char* absent : {"plugin:window|start_dragging", "plugin:window|show", "plugin:window|hide",
                             "plugin:deep-link|register", "plugin:fs|size", "plugin:opener|open_path"})
    EXPECT_FALSE(resolved().allowed.contains(absent)) << absent;
}

TEST(PermissionCatalogueTest, ResolutionFailsOnUnknownGrantsAndBadLabelPatterns) {
  // The fields are filled by position: the second holds the window label patterns and the last the
  // granted identifiers. The plugin "fs" exists and only the permission after the colon does not,
  // so the failure comes from the identifier.
  fw::permissions::Capability unknown{"c", {"main"}, {}, true, {}, {"fs:allow-everything"}};
  // The span views the local capability without copying it, so the capability has to live until
  // resolve() returns.
  auto failed = fw::permissions::resolve(manifest::build_catalogue(), std::span(&unknown, 1));
  ASSERT_FALSE(failed);
  EXPECT_THAT(failed.error(), ::testing::HasSubstr("allow-everything"));

  // The bracket opens a character class that is not closed, which makes the pattern invalid. The
  // grant itself names a plugin of the catalogue, so the label is the one thing wrong here.
  fw::permissions::Capability bad_label{"c", {"main["}, {}, true, {}, {"process:default"}};
  EXPECT_FALSE(fw::permissions::resolve(manifest::build_catalogue(), std::span(&bad_label, 1)));
}

}  // namespace
}  // namespace quellary
