// Glob patterns, the base folders, and the path scopes built from them.
#include "framework/scope/path_scope.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "framework/scope/app_scopes.h"
#include "framework/scope/base_dirs.h"
#include "framework/scope/glob.h"
#include "headless_app.h"
#include "manifest/app_manifest.h"
#include "manifest/main_capability.h"
#include "temp_home.h"

namespace quellary {
namespace {

namespace fs = std::filesystem;
using fw::scope::BaseDir;
using fw::scope::BaseDirectories;
using fw::scope::Glob;
using fw::scope::GlobOptions;
using fw::scope::PathScope;

constexpr GlobOptions kLabel{};
constexpr GlobOptions kPath{.path = true, .literal_leading_dot = true};

TEST(GlobTest, MatchesAsTheShellDoesWithLiteralLeadingDotsInPaths) {
  struct Case {
    const char* pattern;
    GlobOptions options;
    const char* text;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"main", kLabel, "main", true},
      {"main", kLabel, "Main", false},
      {"main", kLabel, "MAIN", false},
      {"main", kLabel, "main2", false},
      {"main", kLabel, "main ", false},
      {"main", kLabel, "mai", false},
      {"main", kLabel, "splashscreen", false},
      {"https://*", kLabel, "https://example.com/a/b", true},
      {"https://*", kLabel, "http://example.com", false},
      {"mailto:*", kLabel, "mailto:a@example.com", true},
      {"a?c", kLabel, "abc", true},
      {"[a-c]x", kLabel, "bx", true},
      {"[!a-c]x", kLabel, "bx", false},
      {"[!a-c]x", kLabel, "dx", true},
      {"\\*", kLabel, "*", true},
      {"\\*", kLabel, "a", false},
      {"/h/*", kPath, "/h/a", true},
      {"/h/*", kPath, "/h/a/b", false},
      {"/h/*", kPath, "/h", false},
      {"/h/*", kPath, "/h/.a", false},
      {"/h/?a", kPath, "/h/.a", false},
      {"/h/[.]a", kPath, "/h/.a", false},
      {"/h/*.mp3", kPath, "/h/x.mp3", true},
      {"/h/**", kPath, "/h/a/b/c", true},
      {"/h/**", kPath, "/h/a/.b/c", false},
      {"/h/**", kPath, "/h/.ssh", false},
      {"/h/**", kPath, "/h/a.b/c", true},
      {"/h/**/x", kPath, "/h/x", true},
      {"/h/**/x", kPath, "/h/a/b/x", true},
      {"/h/**/x", kPath, "/h/.a/x", false},
      {"/h/.config/**", kPath, "/h/.config/autostart/x", true},
      {"/h/.config/**", kPath, "/h/.config/.x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.text);
    auto glob = Glob::compile(c.pattern, c.options);
    // A pattern that failed to compile has no matcher to call, so the test stops here with the
    // reason.
    ASSERT_TRUE(glob) << glob.error();
    EXPECT_EQ(glob->matches(c.text), c.matches);
  }
  // These must be refused when compiled: an unclosed bracket, a backslash with nothing after it,
  // and, for paths, a "**" that shares its component with other characters.
  for (const auto& [pattern, options] : std::vector<std::pair<const char*, GlobOptions>>{
           {"[abc", kLabel}, {"ab\\", kLabel}, {"/h/a**", kPath}, {"/h/**a", kPath}}) {
    EXPECT_FALSE(Glob::compile(pattern, options)) << pattern;
  }
}

// Patterns and texts may come from outside: none may make matching retry its choices over and over.
TEST(GlobTest, PatternsThatInviteBacktrackingAreMatchedInOnePass) {
  // Builds the long patterns and texts below, which would be unreadable if written out.
  auto repeated = [](std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
  };
  struct Case {
    std::string pattern;
    GlobOptions options;
    std::string text;
    bool matches;
  };
  // A matcher that retries each '*' separately would need an exponential number of attempts on the
  // failing rows, so a regression shows up as a test that does not finish. The matching rows prove
  // that the quick answer is also the right one: forty "*?" need at least 40 characters before the
  // 'b', and 200 are there. In the last row the final component ".b" is hidden, so the closing
  // "**" cannot take it.
  const std::vector<Case> cases = {
      {repeated("*?", 40) + "b", kLabel, std::string(200, 'a'), false},
      {repeated("*?", 40) + "b", kLabel, std::string(200, 'a') + "b", true},
      {repeated("*a", 30) + "b", kLabel, std::string(300, 'a'), false},
      {"/h/" + repeated("**/", 30) + "x", kPath, "/h" + repeated("/a", 60) + "/y", false},
      {"/h/" + repeated("**/", 30) + "x", kPath, "/h" + repeated("/a", 60) + "/x", true},
      {"/h/" + repeated("*?", 30) + "/x", kPath, "/h/" + std::string(120, 'a') + "/y", false},
      {repeated("**/", 25) + "**", kPath, repeated("a/", 80) + ".b", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern + " ~ " + c.text);
    auto glob = Glob::compile(c.pattern, c.options);
    ASSERT_TRUE(glob) << glob.error();
    EXPECT_EQ(glob->matches(c.text), c.matches);
  }
}

// A temporary home with the user's folders, hidden folders, a link out of home and the program data folder.
class ScopeTest : public ::testing::Test {
 protected:
  // Folders come first, because opening an ofstream does not create missing parents. Tests may
  // therefore rely on this tree without building it again.
  ScopeTest() {
    for (const auto& dir :
         {home() / "Downloads", home() / "Documents/x", home() / "Desktop", home() / "Pictures",
          home() / ".ssh", home() / ".config/autostart", home() / "sub/deep", home() / "sub/.hidden",
          home_.data() / "Quellary/recordings", home_.data() / "other-app", outside()})
      fs::create_directories(dir);
    for (const auto& file :
         {home() / "notes.txt", home() / ".bashrc", home() / ".ssh/id_rsa", home() / "Downloads/a.mp3",
          home() / "sub/deep/f", home() / "sub/.hidden/f", home_.data() / "Quellary/recordings/r.mp3",
          home_.data() / "other-app/x", outside() / "secret.txt"})
      std::ofstream(file) << "x";
    // Three links with different purposes. link-out is a folder link that leaves home, dangling
    // points to a file that does not exist outside home, and alias stays inside home and leads to
    // sub. The target new.txt must stay absent, or dangling would no longer cover the case of a
    // link whose target has yet to be made.
    fs::create_directory_symlink(outside(), home() / "link-out");
    fs::create_symlink(outside() / "new.txt", home() / "dangling");
    fs::create_directory_symlink(home() / "sub", home() / "alias");
  }

  fs::path home() const { return home_.home(); }
  // A sibling of the home folder, so "../outside" from home reaches it.
  fs::path outside() const { return home().parent_path() / "outside"; }
  // Reads the environment at the time of the call. A test that writes user-dirs.dirs has to do so
  // before calling this.
  BaseDirectories dirs() const {
    return BaseDirectories::from_environment("com.quellary.desktop", "/opt/quellary");
  }

  testing::TempHome home_;
  // With both variables unset, the configuration and cache folders fall back to .config and .cache
  // under the temporary home, whatever the machine running the tests has set.
  testing::ScopedEnv config_{"XDG_CONFIG_HOME", std::nullopt};
  testing::ScopedEnv cache_{"XDG_CACHE_HOME", std::nullopt};
};

TEST_F(ScopeTest, TheFileSystemScopeKeepsHiddenFoldersAndEscapesOut) {
  const auto permissions = manifest::build_permission_manifest();
  const auto* global = permissions.global_scope("fs");
  // Without this stop, an "fs" scope absent from the manifest would be dereferenced on the next
  // line.
  ASSERT_NE(global, nullptr);
  const PathScope scope = PathScope::from_entries(global->allowed, global->denied, dirs());

  struct Case {
    fs::path path;
    bool allowed;
  };
  // A path is judged by where it leads and not by how it is spelled. "alias/deep/f" leads to
  // sub/deep/f and is allowed, "alias/.hidden/f" leads to a hidden folder and is not, and
  // "dangling" is refused although its target does not exist. Paths yet to be created are allowed
  // inside home, since saving a new file needs that. A path with an embedded NUL is refused. The
  // recordings rows hold for the data folder layout on Linux and are compiled only there.
  const std::vector<Case> cases = {
      {home(), true},
      {home() / "notes.txt", true},
      {home() / "sub/deep/f", true},
      {home() / "not-yet-there.txt", true},
      {home() / "sub/new/child.txt", true},
      {home() / "Downloads/a.mp3", true},
      {home() / "Documents/x", true},
      {home() / "Desktop/picture.png", true},
      {home() / "Pictures/p.png", true},
      {home() / "alias/deep/f", true},
      {home() / "sub/deep/../deep/f", true},
      {home() / ".ssh", false},
      {home() / ".ssh/id_rsa", false},
      {home() / ".bashrc", false},
      {home() / ".config/autostart/x.desktop", false},
      {home() / "sub/.hidden/f", false},
      {home() / "alias/.hidden/f", false},
      {home() / "../outside/secret.txt", false},
      {home() / "sub/../../outside/secret.txt", false},
      {home().string() + "/../../../../../etc/passwd", false},
      {home() / "link-out/secret.txt", false},
      {home() / "link-out", false},
      {home() / "dangling", false},
      // A name that does not exist yet and a ".." after it lead back to where the name would be made: what
      // follows is resolved from there, links included.
      {home() / "nowhere/../notes.txt", true},
      {home() / "nowhere/../link-out/secret.txt", false},
      {home() / "nowhere/../link-out/new/x.txt", false},
      {home() / "nowhere/deeper/../../link-out", false},
      {home() / "nowhere/../.ssh/id_rsa", false},
      {home() / "notes.txt/../link-out/secret.txt", false},
      {outside() / "secret.txt", false},
      {"/etc/passwd", false},
      {home_.data() / "other-app/x", false},
      {std::string(home().string() + "/notes.txt") + std::string(1, '\0') + "/../.ssh", false},
#ifdef __linux__
      {home_.data() / "Quellary/recordings/r.mp3", true},
      {home_.data() / "Quellary/recordings/new.mp3", true},
#endif
  };
  // EXPECT keeps going after a mismatch, so one run lists each path that is judged wrongly.
  for (const auto& c : cases) EXPECT_EQ(scope.allows(c.path), c.allowed) << c.path;
}

TEST_F(ScopeTest, ResolvingGivesThePathThatIsOpenedWithoutLinksOrDots) {
  using fw::scope::resolve_entry;
  using fw::scope::resolve_path;
  // The two functions differ only in the last component. resolve_path follows a link there, while
  // resolve_entry follows links in the parents and keeps the last name itself.
  struct Case {
    fs::path path;
    std::optional<fs::path> target;  // where the path leads
    std::optional<fs::path> entry;   // the entry it names itself
  };
  // For "alias" the target is sub but the entry is alias, and a trailing slash changes neither.
  // For "alias/deep/f" the link is in a parent, so both give sub/deep/f. In
  // "a/b/../../link-out/c/.." the missing a and b cancel out, link-out leads outside, and c with
  // its ".." cancels too, leaving outside(). A ".." at the root stays at the root.
  const std::vector<Case> cases = {
      {home() / "alias", home() / "sub", home() / "alias"},
      {home() / "alias/", home() / "sub", home() / "alias"},
      {home() / "alias/deep/f", home() / "sub/deep/f", home() / "sub/deep/f"},
      {home() / "nowhere/../alias/new", home() / "sub/new", home() / "sub/new"},
      {home() / "dangling", outside() / "new.txt", home() / "dangling"},
      {home() / "sub/deep/..", home() / "sub", home() / "sub"},
      {home() / "a/b/../../link-out/c/..", outside(), outside()},
      {"/..", "/", "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(resolve_path(c.path), c.target);
    EXPECT_EQ(resolve_entry(c.path), c.entry);
  }
  // The link names itself by a relative target, so following it never ends. The answer has to be
  // nullopt and not a partly resolved path.
  fs::create_symlink("loop", home() / "loop");
  EXPECT_EQ(resolve_path(home() / "loop/x"), std::nullopt);
}

TEST_F(ScopeTest, TheAssetProtocolServesTheProgramDataFolderOnly) {
  // An empty asset table is enough, since only the security section is read.
  const auto config = manifest::build_app_manifest(fw::AssetTable{}).security;
  ASSERT_TRUE(config.asset_protocol);
  EXPECT_FALSE(config.content_security_policy);
  const PathScope scope(config.asset_protocol_scope.allowed, config.asset_protocol_scope.denied, dirs());
  // Neither this file nor its folder exists; a scope answers for paths that are still to be
  // created.
  EXPECT_TRUE(scope.allows(home_.data() / "com.quellary.desktop/x.mp3"));
  // This pattern lies under home and is written in the Windows layout, yet it is part of the scope
  // on other platforms too.
  EXPECT_TRUE(scope.allows(home() / "AppData/Local/Quellary/recordings/x.mp3"));
#ifdef __linux__
  EXPECT_TRUE(scope.allows(home_.data() / "Quellary/recordings/r.mp3"));
#endif
  EXPECT_FALSE(scope.allows(home_.data() / "other-app/x"));
  EXPECT_FALSE(scope.allows(home() / "notes.txt"));
  // The ".." is resolved before the patterns are tried. Compared as plain text, the path would
  // begin with the allowed Quellary folder.
  EXPECT_FALSE(scope.allows(home_.data() / "Quellary/../other-app/x"));
}

TEST_F(ScopeTest, BaseFoldersFollowTheXdgRules) {
  fs::create_directories(home() / ".config");
  // One comment line to be skipped, one value relative to $HOME and one absolute value. The
  // temporary stream closes at the end of the statement, so the content is on disk before dirs()
  // reads it.
  std::ofstream(home() / ".config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                   << "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n"
                                                   << "XDG_MUSIC_DIR=\"/srv/music\"\n";
  const auto folders = dirs();
  const fs::path data = home_.data();
  // The download and audio folders come from the file just written. Those it leaves out get their
  // default name under home, as Videos does although no such folder was created. data and
  // local_data are the same folder here, and the app_ variants add the program's identifier to
  // their base.
  const std::vector<std::pair<BaseDir, fs::path>> expected = {
      {BaseDir::home, home()},
      {BaseDir::download, home() / "Fetched"},
      {BaseDir::audio, "/srv/music"},
      {BaseDir::document, home() / "Documents"},
      {BaseDir::desktop, home() / "Desktop"},
      {BaseDir::picture, home() / "Pictures"},
      {BaseDir::video, home() / "Videos"},
      {BaseDir::config, home() / ".config"},
      {BaseDir::cache, home() / ".cache"},
      {BaseDir::data, data},
      {BaseDir::local_data, data},
      {BaseDir::app_data, data / "com.quellary.desktop"},
      {BaseDir::app_local_data, data / "com.quellary.desktop"},
      {BaseDir::app_config, home() / ".config/com.quellary.desktop"},
      {BaseDir::app_cache, home() / ".cache/com.quellary.desktop"},
      {BaseDir::resource, "/opt/quellary"},
  };
  // The cast makes a failure print the number of the enum value, which has no text form here.
  for (const auto& [dir, folder] : expected) EXPECT_EQ(folders.folder(dir), folder) << static_cast<int>(dir);

  // The variables of the scope patterns: every one is known but $LOG, which stays literal text.
  for (const char* name :
       {"APPCACHE", "APPCONFIG", "APPDATA",  "APPLOCALDATA", "APPLOG", "AUDIO",    "CACHE", "CONFIG",
        "DATA",     "DESKTOP",   "DOCUMENT", "DOWNLOAD",     "EXE",    "FONT",     "HOME",  "LOCALDATA",
        "PICTURE",  "PUBLIC",    "RESOURCE", "RUNTIME",      "TEMP",   "TEMPLATE", "VIDEO"})
    EXPECT_TRUE(fw::scope::base_dir_named(name)) << name;
  EXPECT_FALSE(fw::scope::base_dir_named("LOG"));
  // A name that is not known is left in the pattern with its '$', and no error is raised.
  EXPECT_EQ(fw::scope::expand_base_dir("$LOG/**", folders), "$LOG/**");
  // The variable name is read to its end before it is looked up. Replacing the prefix $HOME would
  // turn this into a different folder whose name ends in X.
  EXPECT_EQ(fw::scope::expand_base_dir("$HOMEX/a", folders), "$HOMEX/a");
  EXPECT_EQ(fw::scope::expand_base_dir("$HOME/**", folders), home().string() + "/**");
  EXPECT_FALSE(PathScope({"$LOG/**"}, {}, folders).allows(home() / "notes.txt"));
}

// The folder put in place of $HOME has to be escaped. Unescaped, "a[1]" is a character class that
// matches a1, so both expectations at the end would turn round: a1/f allowed and the real a[1]/f
// refused.
TEST_F(ScopeTest, GlobCharactersInAFolderNameAreTakenLiterally) {
  // Starts without the environment and sets only home, the one folder the pattern uses.
  BaseDirectories folders;
  fs::create_directories(home() / "a[1]" / "f");
  fs::create_directories(home() / "a1" / "f");
  folders.set(BaseDir::home, home() / "a[1]");
  const PathScope scope({"$HOME/**"}, {}, folders);
  EXPECT_TRUE(scope.allows(home() / "a[1]/f"));
  EXPECT_FALSE(scope.allows(home() / "a1/f"));
}

// What the running program's plugins and asset protocol are given: the scopes of its own manifest.
TEST_F(ScopeTest, TheRunningProgramEnforcesItsOwnScopes) {
  // Started after the fixture has prepared the folders and variables, so its scopes are built on
  // the temporary home.
  testing::HeadlessProgram program;
  const auto& app = program.driver.app();
  const auto files = fw::scope::global_path_scope(app, "fs");
  EXPECT_TRUE(files.allows(home() / "notes.txt"));
  EXPECT_FALSE(files.allows(home() / ".ssh/id_rsa"));
  // The same file is allowed for "fs" and refused for "dialog", which shows that scopes are looked
  // up by plugin and not shared between them.
  EXPECT_FALSE(fw::scope::global_path_scope(app, "dialog").allows(home() / "notes.txt"));
  const auto assets = fw::scope::asset_protocol_scope(app);
  EXPECT_FALSE(assets.allows(home() / "notes.txt"));
#ifdef __linux__
  EXPECT_TRUE(assets.allows(home_.data() / "Quellary/recordings/r.mp3"));
#endif

  const auto links = fw::scope::global_url_scope(app, "opener");
  struct Case {
    const char* url;
    bool allowed;
  };
  for (const auto& c : std::vector<Case>{{"https://example.com/share?id=1", true},
                                         {"http://example.com", true},
                                         {"mailto:someone@example.com", true},
                                         {"tel:+4930123", true},
                                         {"file:///etc/passwd", false},
                                         {"javascript:alert(1)", false},
                                         {"ftp://example.com", false},
                                         {"HTTPS://example.com", false},
                                         {"", false}})
    EXPECT_EQ(links.allows(c.url), c.allowed) << c.url;
}

}  // namespace
}  // namespace quellary
