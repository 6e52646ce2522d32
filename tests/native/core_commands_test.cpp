// The framework's own command groups as the program's page reaches them: app, path, event, webview, and the
// groups the framework does not offer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/headless/test_driver.h"
#include "framework/plugins/core/core_plugins.h"
#include "headless_app.h"
#include "manifest/catalogue.h"
#include "temp_home.h"

namespace quellary {
namespace {

using fw::Json;
using ::testing::HasSubstr;

// The program in a home of its own: HOME, the data and configuration folders are temporary, the user
// folders file moves the downloads, and there is no runtime folder.
class CoreCommandsTest : public ::testing::Test {
 protected:
  // Runs after the members are set up, so XDG_CONFIG_HOME already points at this folder. The file
  // has to be written before the program starts, which is why program() starts it later.
  CoreCommandsTest() {
    std::filesystem::create_directories(config_dir());
    std::ofstream(config_dir() / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n";
  }

  fw::CommandReply call(const std::string& name, Json args = Json::object()) {
    return program().invoke(name, std::move(args));
  }
  testing::HeadlessProgram& program() {
    // Started at the first use, after the constructor and the scoped variables have prepared the
    // surroundings. Later calls in the same test reach the same program, so windows and listeners
    // last from call to call.
    if (!program_) program_.emplace();
    return *program_;
  }
  std::filesystem::path config_dir() const { return home_.home() / ".config"; }

  // Declared first because the initialiser of config_env_ reads it. The members below are
  // destroyed in reverse order, so this home outlasts them.
  testing::TempHome home_;
  testing::ScopedEnv config_env_{"XDG_CONFIG_HOME", (home_.home() / ".config").string()};
  // nullopt leaves the variable unset, which the RUNTIME case of the base folders relies on.
  testing::ScopedEnv runtime_env_{"XDG_RUNTIME_DIR", std::nullopt};
  testing::TempDir cwd_dir_;
  // Gives relative paths a known starting folder. It is destroyed before cwd_dir_, so the process
  // is no longer placed in that folder when it is removed.
  testing::ScopedCwd cwd_{cwd_dir_.path()};

 private:
  // The last member and so the first to be destroyed: the program ends while its folders and
  // variables still exist.
  std::optional<testing::HeadlessProgram> program_;
};

// An empty refusal marks a call that should succeed and be compared with expected. Otherwise
// expected is not looked at, and refusal is searched for in the error text.
struct PathCase {
  std::string command;
  Json args;
  Json expected;        // the answer, when the call succeeds
  std::string refusal;  // a part of the rejection, when it fails
};

TEST_F(CoreCommandsTest, PathCommandsWorkOnTheTextAlone) {
  const std::string cwd = cwd_dir_.path().string();
  // The paths need not exist, as the commands work on the text. join treats parts as one path:
  // "a/", "./b//" and "../c" become a/b/../c and so "a/c". resolve starts again at an absolute
  // part, so "/x", "y", "/z", "w/./v/.." gives "/z/w", and it puts the current folder before a
  // relative result. normalize keeps a leading ".." in a relative path but drops it at the root:
  // "a/../../b" is "../b", while "/../../x/" is "/x".
  const std::vector<PathCase> cases = {
      {"join", {{"paths", {"/home/u/Recordings", "talk.mp3"}}}, "/home/u/Recordings/talk.mp3", ""},
      // A later absolute part continues the path: a name from outside cannot restart it elsewhere.
      {"join", {{"paths", {"/home/u", "/etc/passwd"}}}, "/home/u/etc/passwd", ""},
      {"join", {{"paths", {"a/", "", "./b//", "../c"}}}, "a/c", ""},
      {"join", {{"paths", Json::array()}}, ".", ""},
      {"join", {{"paths", {"/a", "../../.."}}}, "/", ""},
      {"join", {{"paths", "/a"}}, nullptr, "invalid type: string, expected a sequence of strings"},
      {"join", {{"paths", {"/a", 3}}}, nullptr, "invalid type: number"},
      {"join", Json::object(), nullptr, "missing required key paths"},
      {"normalize", {{"path", "/a//b/./c/.."}}, "/a/b", ""},
      {"normalize", {{"path", "/../../x/"}}, "/x", ""},
      {"normalize", {{"path", "a/../../b"}}, "../b", ""},
      {"normalize", {{"path", "../a/.."}}, "..", ""},
      {"normalize", {{"path", "./"}}, ".", ""},
      {"normalize", {{"path", "//"}}, "/", ""},
      {"normalize", {{"path", ""}}, nullptr, "the path is empty"},
      {"resolve", {{"paths", {"/x", "y", "/z", "w/./v/.."}}}, "/z/w", ""},
      {"resolve", {{"paths", {"rec/./a", "../b"}}}, cwd + "/rec/b", ""},
      {"resolve", {{"paths", Json::array()}}, cwd, ""},
      {"dirname", {{"path", "/a/b/"}}, "/a", ""},
      {"dirname", {{"path", "/a//b"}}, "/a", ""},
      {"dirname", {{"path", "/a"}}, "/", ""},
      {"dirname", {{"path", "/"}}, "/", ""},
      {"dirname", {{"path", "talk.mp3"}}, ".", ""},
      {"basename", {{"path", "/a/talk.mp3"}}, "talk.mp3", ""},
      {"basename", {{"path", "/a/talk.mp3"}, {"ext", ".mp3"}}, "talk", ""},
      {"basename", {{"path", "/a/talk.mp3"}, {"ext", ".wav"}}, "talk.mp3", ""},
      {"basename", {{"path", "/a/.mp3"}, {"ext", ".mp3"}}, ".mp3", ""},
      {"basename", {{"path", "/a/folder//"}}, "folder", ""},
      {"basename", {{"path", "/a/b"}, {"ext", nullptr}}, "b", ""},
      {"basename", {{"path", "/"}}, nullptr, "has no last name"},
      {"basename", {{"path", "/a"}, {"ext", 1}}, nullptr, "invalid type: number, expected a string"},
      {"extname", {{"path", "/a/archive.tar.gz"}}, "gz", ""},
      {"extname", {{"path", "/a/notes.d/"}}, "d", ""},
      {"extname", {{"path", "/a/.profile"}}, nullptr, "has no extension"},
      {"extname", {{"path", "/a/b."}}, nullptr, "has no extension"},
      {"extname", {{"path", "/a.d/b"}}, nullptr, "has no extension"},
      {"extname", {{"path", "/a/.."}}, nullptr, "has no extension"},
      {"is_absolute", {{"path", "/a"}}, true, ""},
      {"is_absolute", {{"path", "a/b"}}, false, ""},
      {"is_absolute", {{"path", ""}}, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    const auto reply = call("plugin:path|" + c.command, c.args);
    // The answer is compared as JSON, so the type counts too: is_absolute must give true and not
    // the text "true".
    if (c.refusal.empty()) {
      ASSERT_TRUE(reply.ok) << reply.value;
      EXPECT_EQ(reply.value, c.expected);
    } else {
      ASSERT_FALSE(reply.ok) << reply.value;
      // get<std::string> throws for other types, so this also requires that the rejection is plain
      // text.
      EXPECT_THAT(reply.value.get<std::string>(), HasSubstr(c.refusal));
    }
  }
}

TEST_F(CoreCommandsTest, ResolveDirectoryGivesTheBaseFoldersAndKeepsPathsInsideThem) {
  const std::string home = home_.home().string();
  // The command field stays empty because the loop calls a single command. DOWNLOAD follows the
  // user folders file, and DOCUMENT, which that file does not mention, falls back to "Documents"
  // in the home. A path may contain ".." as long as it ends inside: "a/../b/" is accepted, while
  // "a/../../Documents" leaves the downloads folder and is refused although it would still be in
  // the home.
  const std::vector<PathCase> cases = {
      {"", {{"directory", "HOME"}}, home, ""},
      {"", {{"directory", "DOWNLOAD"}}, home + "/Fetched", ""},
      {"", {{"directory", "DOCUMENT"}}, home + "/Documents", ""},
      {"", {{"directory", "APPLOCALDATA"}}, home_.data().string() + "/com.quellary.desktop", ""},
      {"", {{"directory", "HOME"}, {"path", "Music/talk.mp3"}}, home + "/Music/talk.mp3", ""},
      {"", {{"directory", "DOWNLOAD"}, {"path", "a/../b/"}}, home + "/Fetched/b", ""},
      {"", {{"directory", "HOME"}, {"path", "."}}, home, ""},
      {"", {{"directory", "HOME"}, {"path", ""}}, home, ""},
      {"", {{"directory", "HOME"}, {"path", nullptr}}, home, ""},
      {"", {{"directory", "HOME"}, {"path", ".."}}, nullptr, "must stay inside the base folder"},
      {"", {{"directory", "DOWNLOAD"}, {"path", "a/../../Documents"}}, nullptr, "must stay inside"},
      {"", {{"directory", "HOME"}, {"path", "/etc/passwd"}}, nullptr, "must be relative"},
      {"", {{"directory", "$HOME"}}, nullptr, "unknown base folder \"$HOME\""},
      {"", {{"directory", "home"}}, nullptr, "the base folders are APPCACHE, APPCONFIG"},
      {"", {{"directory", "LOG"}}, nullptr, "unknown base folder"},
      {"", {{"directory", "RUNTIME"}}, nullptr, "this system has no RUNTIME folder"},
      {"", {{"directory", 11}}, nullptr, "invalid type: number, expected a string"},
      {"", Json::object(), nullptr, "missing required key directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const auto reply = call("plugin:path|resolve_directory", c.args);
    if (c.refusal.empty()) {
      ASSERT_TRUE(reply.ok) << reply.value;
      EXPECT_EQ(reply.value, c.expected);
    } else {
      ASSERT_FALSE(reply.ok) << reply.value;
      EXPECT_THAT(reply.value.get<std::string>(), HasSubstr(c.refusal));
    }
  }
}

TEST_F(CoreCommandsTest, AppCommandsAnswerFromTheManifest) {
  // These three values repeat the program's manifest and have to change together with it.
  EXPECT_EQ(call("plugin:app|version").value, Json("1.4.1"));
  EXPECT_EQ(call("plugin:app|name").value, Json("Quellary client"));
  EXPECT_EQ(call("plugin:app|identifier").value, Json("com.quellary.desktop"));
  // The name the permission catalogue grants is the one the framework answers.
  const auto framework = call("plugin:app|" + std::string(manifest::kFrameworkVersionCommand));
  ASSERT_TRUE(framework.ok) << framework.value;
  EXPECT_EQ(framework.value, Json(std::string(fw::plugins::kFrameworkVersion)));
  // The version must also parse as a semantic version, not merely equal the constant.
  EXPECT_TRUE(fw::parse_semver(framework.value.get<std::string>()));

  const auto bundle = call("plugin:app|bundle_type");
  ASSERT_TRUE(bundle.ok);
  // Success with null is the expected answer here, not a rejection.
  EXPECT_TRUE(bundle.value.is_null());
  EXPECT_EQ(call("plugin:app|supports_multiple_windows").value, Json(true));

  // These commands exist but are not offered, so the error says "not supported" and does not say
  // that the name is unknown.
  for (const std::string command : {"register_listener", "remove_listener"}) {
    const auto reply = call("plugin:app|" + command, {{"event", "x"}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, Json("plugin:app|" + command + " is not supported on this platform"));
  }
}

// The events that reached each window, as "window:event:payload".
std::multiset<std::string> delivered(const fw::headless::Recorder& recorder, const std::string& event) {
  // A multiset keeps duplicates, so an event that reached one window twice would not compare equal
  // to a single delivery.
  std::multiset<std::string> seen;
  for (const auto& e : recorder.events()) {
    if (e.event == event) seen.insert(e.window_label + ":" + e.payload.dump());
  }
  return seen;
}

TEST_F(CoreCommandsTest, EventsGoToEveryWindowOrToTheNamedOne) {
  fw::WindowConfig tool;
  tool.label = "tool";
  // A third window beside main and splashscreen, so that sending to one window can be told from
  // sending to all of them.
  ASSERT_TRUE(program().driver.app().create_window(tool));

  ASSERT_TRUE(call("plugin:event|emit", {{"event", "library-changed"}, {"payload", {{"id", 7}}}}).ok);
  ASSERT_TRUE(call("plugin:event|emit", {{"event", "no-payload"}}).ok);
  ASSERT_TRUE(call("plugin:event|emit_to", {{"target", "tool"}, {"event", "to-tool"}, {"payload", "hi"}}).ok);
  const auto lost = call("plugin:event|emit_to", {{"target", "nowhere"}, {"event", "to-tool"}});
  // An unknown target is an error and not a silent loss. The call without a target below fails as
  // well.
  EXPECT_FALSE(lost.ok);
  EXPECT_THAT(lost.value.get<std::string>(), HasSubstr("no window is labelled nowhere"));
  EXPECT_FALSE(call("plugin:event|emit_to", {{"event", "to-tool"}}).ok);

  // A query waits for the GUI thread, which delivers the events first.
  ASSERT_TRUE(call("plugin:window|title").ok);
  const auto& recorder = program().driver.recorder();
  EXPECT_EQ(delivered(recorder, "library-changed"),
            (std::multiset<std::string>{"main:{\"id\":7}", "splashscreen:{\"id\":7}", "tool:{\"id\":7}"}));
  // An event sent without a payload arrives with null.
  EXPECT_EQ(delivered(recorder, "no-payload"),
            (std::multiset<std::string>{"main:null", "splashscreen:null", "tool:null"}));
  // Exactly one delivery: the window named got it, the other two did not, and the two failed calls
  // sent nothing.
  EXPECT_EQ(delivered(recorder, "to-tool"), (std::multiset<std::string>{"tool:\"hi\""}));
}

TEST_F(CoreCommandsTest, ListenersAreNumberedAndEventNamesAreChecked) {
  const auto first = call("plugin:event|listen", {{"event", "desktop-auth-callback"}, {"handler", 1}});
  const auto second = call("plugin:event|listen", {{"event", "desktop-auth-callback"}, {"handler", 2}});
  ASSERT_TRUE(first.ok && second.ok);
  ASSERT_TRUE(first.value.is_number_unsigned() && second.value.is_number_unsigned());
  // Two listeners for the same event get different numbers, so that one can be removed without the
  // other.
  EXPECT_NE(first.value, second.value);
  // These two names use the "_", ":" and "/" that the name check allows beside letters and digits.
  EXPECT_TRUE(call("plugin:event|listen", {{"event", "__channel__:12"}}).ok);
  EXPECT_TRUE(call("plugin:event|listen", {{"event", "window://resized"}}).ok);

  const auto unlistened =
      call("plugin:event|unlisten", {{"event", "desktop-auth-callback"}, {"eventId", first.value}});
  ASSERT_TRUE(unlistened.ok);
  EXPECT_TRUE(unlistened.value.is_null());
  // The event name alone does not say which listener to remove, so a missing eventId is an error.
  EXPECT_THAT(call("plugin:event|unlisten", {{"event", "x"}}).value.get<std::string>(),
              HasSubstr("missing required key eventId"));

  for (const std::string command : {"listen", "unlisten", "emit", "emit_to"}) {
    for (const std::string bad : {"", "two words", "<script>", "caf\xc3\xa9", "a.b"}) {
      SCOPED_TRACE(command + " '" + bad + "'");
      // The arguments carry what the four commands need between them, so the event name is the one
      // thing that can be refused. The "caf\xc3\xa9" case shows that letters outside ASCII do not
      // count as letters here.
      const auto reply =
          call("plugin:event|" + command, {{"event", bad}, {"eventId", 1}, {"target", "main"}});
      ASSERT_FALSE(reply.ok);
      EXPECT_THAT(reply.value.get<std::string>(),
                  HasSubstr("only letters, digits and the characters - / : _"));
    }
  }
  // The query waits for the GUI thread, so an event wrongly let through would have been delivered
  // before the recorder is read.
  ASSERT_TRUE(call("plugin:window|title").ok);
  for (const auto& e : program().driver.recorder().events()) EXPECT_NE(e.event, "two words");
}

TEST_F(CoreCommandsTest, WebviewsAreTheWindowsPageAreas) {
  // Size and position differ from one another and from the main window's size, so a swapped value
  // or the wrong window would show.
  fw::WindowConfig tool;
  tool.label = "tool";
  tool.width = 320;
  tool.height = 240;
  tool.x = 40;
  tool.y = 60;
  ASSERT_TRUE(program().driver.app().create_window(tool));

  const auto all = call("plugin:webview|get_all_webviews");
  ASSERT_TRUE(all.ok);
  // The comparison covers the order as well. There is one webview for each window, and it carries
  // the window's own label.
  EXPECT_EQ(all.value, (Json{{{"label", "main"}, {"windowLabel", "main"}},
                             {{"label", "splashscreen"}, {"windowLabel", "splashscreen"}},
                             {{"label", "tool"}, {"windowLabel", "tool"}}}));
  EXPECT_EQ(call("plugin:webview|webview_size", {{"label", "tool"}}).value,
            (Json{{"width", 320}, {"height", 240}}));
  EXPECT_EQ(call("plugin:webview|webview_position", {{"label", "tool"}}).value, (Json{{"x", 40}, {"y", 60}}));
  // Without a label the command answers for the calling window, here main with its 1280 by 800.
  EXPECT_EQ(call("plugin:webview|webview_size").value, (Json{{"width", 1280}, {"height", 800}}));
  EXPECT_FALSE(call("plugin:webview|webview_size", {{"label", "nowhere"}}).ok);
}

// The exact message matters: it shows that these names pass the gate and are recognised, as
// otherwise the answer would be a refusal or "not found".
TEST_F(CoreCommandsTest, GroupsTheFrameworkDoesNotOfferSaySoPlainly) {
  for (const std::string name : {"plugin:image|new", "plugin:image|from_bytes", "plugin:menu|append",
                                 "plugin:menu|popup", "plugin:tray|new", "plugin:tray|set_icon",
                                 "plugin:resources|close", "plugin:webview|internal_toggle_devtools"}) {
    SCOPED_TRACE(name);
    const auto reply = call(name);
    ASSERT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, Json(name + " is not supported on this platform"));
  }
}

// Outside the program's grant, names that no core group has are unknown to the framework.
TEST(CoreCommandsFrameworkTest, NamesNoCoreGroupHasAreNotFound) {
  fw::headless::TestDriver driver;
  // A manifest with an identity and one window but no capabilities, unlike the program's own,
  // whose gate would refuse such names before the lookup.
  fw::AppManifest manifest;
  manifest.identity = {"Test", "0.0.1", "com.example.test"};
  fw::WindowConfig main;
  main.label = "main";
  manifest.windows = {main};
  ASSERT_TRUE(driver.start(fw::Builder(driver.backend_factory()), manifest));

  // Each name belongs to an existing group and resembles a real command, so the group is found and
  // the command within it is not.
  for (const std::string name : {"plugin:app|versions", "plugin:path|split", "plugin:event|broadcast",
                                 "plugin:webview|print_page", "plugin:window|set_fullscreen_now"}) {
    SCOPED_TRACE(name);
    const auto reply = driver.invoke(name);
    ASSERT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, Json(fw::errors::command_not_found(name)));
  }
}

}  // namespace
}  // namespace quellary
