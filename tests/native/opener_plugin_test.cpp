// The opener plugin of the program: which addresses reach the desktop's opener, and revealing files, with a
// stand-in opener on the search path.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/plugins/standard_plugins.h"
#include "headless_app.h"
#include "stand_in_program.h"
#include "temp_home.h"

namespace quellary {
namespace {

namespace fs = std::filesystem;
using fw::Json;
using Calls = std::vector<std::vector<std::string>>;

class OpenerPluginTest : public ::testing::Test {
 protected:
  // Adds the plugin prefix, so tests pass the bare command name. The error texts they compare with
  // carry the full "plugin:opener|..." name.
  fw::CommandReply call(const std::string& command, Json args) {
    return program.invoke("plugin:opener|" + command, std::move(args));
  }

  // The runs are sorted because separately started programs may be recorded in a different order
  // from the calls. An expected list with more than one run has to be sorted the same way.
  Calls opened(std::size_t count) const {
    auto calls = opener.calls(count);
    std::sort(calls.begin(), calls.end());
    return calls;
  }

  // Declaration order matters, since members are built from top to bottom and destroyed in
  // reverse. path needs the folder of opener, and program comes last so that it starts with the
  // home, PATH and bus address already replaced and is gone before they are restored.
  testing::TempHome home;
  testing::StandInProgram opener;
  // PATH holds this one folder, so a real opener installed on the machine is not found through it.
  testing::ScopedEnv path{"PATH", opener.folder().string()};
  // No file manager answers on the bus, so revealing opens the folder through the opener.
  testing::ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quellary-test-bus"};
  testing::HeadlessProgram program;
};

TEST_F(OpenerPluginTest, OnlyAddressesInsideTheOpenerScopeAreOpenedEachAsOneArgument) {
  // Besides foreign schemes, the list has addresses without a scheme, an empty one, and one with a
  // leading blank, which shows that the address is not trimmed before it is compared with the
  // scope.
  const std::vector<std::string> refused = {
      "file:///etc/passwd",    "javascript:alert(1)", "ftp://example.test/a", "/settings", "settings/a", "",
      " https://example.test",
  };
  for (const auto& url : refused) {
    SCOPED_TRACE(url);
    auto reply = call("open_url", {{"url", url}});
    ASSERT_FALSE(reply.ok);
    EXPECT_EQ(reply.value,
              Json("Not allowed to open the URL " + url + ": it is outside the opener's URL scope"));
  }

  // The blank, "$(id)", ';' and backquotes would be split or run by a shell. They have to reach
  // the opener unchanged, inside a single argument.
  const std::vector<std::string> allowed = {
      "mailto:ann@example.test?subject=Notes",
      "tel:+15550100",
      "http://example.test/a b",
      "https://example.test/share?id=1&x=$(id);`id`",
  };
  for (const auto& url : allowed) {
    SCOPED_TRACE(url);
    // A null "with" counts as naming no program, so the call goes through.
    auto reply = call("open_url", {{"url", url}, {"with", nullptr}});
    ASSERT_TRUE(reply.ok) << reply.value.dump();
    EXPECT_EQ(reply.value, Json());
  }
  // Each run is expected as a list of one argument. The refused addresses were tried first, so a
  // run started by one of them would show up as an extra entry here.
  Calls expected;
  for (const auto& url : allowed) expected.push_back({url});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(opened(allowed.size()), expected) << "one run per allowed address, none for a refused one";
}

TEST_F(OpenerPluginTest, ThePageCannotNameTheProgramThatOpensAnAddress) {
  // The address itself is within the scope, so the refusal can come only from "with". The number 7
  // gets the same message as the two strings: a non-null value is refused whatever its type.
  for (const Json& with : {Json("firefox"), Json("/bin/sh"), Json(7)}) {
    SCOPED_TRACE(with.dump());
    auto reply = call("open_url", {{"url", "https://example.test"}, {"with", with}});
    ASSERT_FALSE(reply.ok);
    EXPECT_EQ(reply.value,
              Json("Opening a URL with a program named by the page is not allowed; it opens with "
                   "the system's default program"));
  }
  // A missing url and a url of the wrong type give different messages, both with the full command
  // name.
  auto missing = call("open_url", Json::object());
  EXPECT_EQ(missing.value, Json(fw::errors::missing_argument("plugin:opener|open_url", "url")));
  auto number = call("open_url", {{"url", 5}});
  EXPECT_EQ(number.value,
            Json(fw::errors::wrong_argument_type("plugin:opener|open_url", "url", "a string", "number")));
  // The only run is this one, made after the refusals: none of them started anything.
  ASSERT_TRUE(call("open_url", {{"url", "https://example.test/after"}}).ok);
  EXPECT_EQ(opened(1), (Calls{{"https://example.test/after"}}));
}

TEST_F(OpenerPluginTest, RevealShowsExistingItemsAndRefusesAListWithAMissingOne) {
  testing::TempDir dir;
  const auto file = dir.path() / "Team sync.mp3";
  // The temporary stream is closed at the end of the statement, so the file exists before the
  // first call.
  std::ofstream(file) << "x";
  // This full name is for the error texts only; call() adds the prefix to the short name by
  // itself.
  const std::string command = "plugin:opener|reveal_item_in_dir";

  // The first row puts an existing file before a missing one: the whole list is refused, and the
  // good item is not revealed on its own. The last two rows differ in where the wrong type sits. A
  // bare string is reported as "string", while a list holding 1 is reported by the type of its
  // element, "number".
  struct Case {
    Json paths;
    std::string error;
  } cases[] = {
      {Json::array({file.string(), (dir.path() / "gone.mp3").string()}),
       "Cannot reveal " + (dir.path() / "gone.mp3").string() + ": no such file or folder"},
      {Json::array(), fw::errors::invalid_argument(command, "paths", "no path to reveal")},
      {Json::array({"Team sync.mp3"}),
       fw::errors::invalid_argument(command, "paths", "not an absolute path: Team sync.mp3")},
      {Json(file.string()),
       fw::errors::wrong_argument_type(command, "paths", "a sequence of strings", "string")},
      {Json::array({1}),
       fw::errors::wrong_argument_type(command, "paths", "a sequence of strings", "number")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.paths.dump());
    auto reply = call("reveal_item_in_dir", {{"paths", c.paths}});
    ASSERT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, Json(c.error));
  }
  EXPECT_EQ(call("reveal_item_in_dir", Json::object()).value,
            Json(fw::errors::missing_argument(command, "paths")));

  // The inner braces make a JSON array with one path, the form that the bare string in the table
  // lacked. The opener then receives the parent folder and not the file.
  auto shown = call("reveal_item_in_dir", {{"paths", {file.string()}}});
  ASSERT_TRUE(shown.ok) << shown.value.dump();
  EXPECT_EQ(shown.value, Json());
  EXPECT_EQ(opened(1), (Calls{{dir.path().string()}})) << "only the folder of the existing file was opened";
}

TEST(OpenerPageScriptTest, TheLinkScriptIsAddedOnlyWhenClickedLinksAreToOpenElsewhere) {
  // No home or program is needed for this part, as the scripts are read straight from the plugin
  // object.
  EXPECT_TRUE(fw::plugins::opener({.open_clicked_links = false})->page_scripts().empty());
  const auto scripts = fw::plugins::opener({.open_clicked_links = true})->page_scripts();
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_NE(scripts[0].find("plugin:opener|open_url"), std::string::npos);

  // The program's pages get it, and the dialog plugin's alert and confirm.
  testing::TempHome home;
  // The home is declared first so that the program starts inside it and ends before it is removed.
  testing::HeadlessProgram program;
  const auto added = program.driver.recorder().page_scripts();
  // Looks for the text in any of the recorded scripts, so the checks depend neither on the order
  // of the plugins nor on how many scripts each one adds.
  auto has = [&](const std::string& text) {
    return std::any_of(added.begin(), added.end(),
                       [&](const std::string& s) { return s.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(has("plugin:opener|open_url"));
  EXPECT_TRUE(has("plugin:dialog|confirm"));
  EXPECT_TRUE(has("plugin:dialog|message"));
}

}  // namespace
}  // namespace quellary
