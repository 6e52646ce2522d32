// The window commands of the page's title bar, on the program's own windows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "headless_app.h"

namespace quellary {
namespace {

using fw::Json;
using fw::WindowRequest;

// Each command is checked twice: by the state a later query reports, and by the requests the
// headless recorder collected. The second check catches a toggle that reports the right state but
// asks the window for the wrong thing.
TEST(WindowCommandsTest, TheTitleBarsCommandsActOnTheCallingWindowOrTheNamedOne) {
  testing::HeadlessProgram program;
  // Without a label in the arguments a command acts on the calling window, here "main".
  auto call = [&](const std::string& command, Json args = Json::object()) {
    return program.invoke("plugin:window|" + command, std::move(args));
  };
  // The main window is created maximised: a toggle restores it.
  EXPECT_EQ(call("is_maximized").value, Json(true));
  ASSERT_TRUE(call("toggle_maximize").ok);
  EXPECT_EQ(call("is_maximized").value, Json(false));
  // The second toggle starts from a restored window, so it has to maximise where the first one
  // restored.
  ASSERT_TRUE(call("internal_toggle_maximize").ok);
  EXPECT_EQ(call("is_maximized").value, Json(true));
  ASSERT_TRUE(call("minimize").ok);
  ASSERT_TRUE(call("maximize").ok);
  EXPECT_EQ(call("inner_size").value, (Json{{"width", 1280.0}, {"height", 800.0}}));

  ASSERT_TRUE(call("close", Json{{"label", "splashscreen"}}).ok);
  EXPECT_FALSE(call("is_visible", Json{{"label", "splashscreen"}}).ok);
  // An unknown label is refused with a text in the reply's value, the same field that carries a
  // query's answer.
  EXPECT_EQ(call("minimize", Json{{"label", "nowhere"}}).value, Json("window not found"));
  EXPECT_FALSE(call("no_such_command").ok);

  // The requests of "main" alone are kept, in order, so that what was asked of the splash screen
  // does not count. Each toggle appears as the plain request it came down to: unmaximize, then
  // maximize. The queries leave no entry.
  std::vector<WindowRequest> main_requests;
  for (const auto& r : program.driver.recorder().window_requests()) {
    if (r.label == "main") main_requests.push_back(r.request);
  }
  EXPECT_EQ(main_requests, (std::vector<WindowRequest>{WindowRequest::unmaximize, WindowRequest::maximize,
                                                       WindowRequest::minimize, WindowRequest::maximize}));
}

// Adds a second window, "tool", beside the program's own. Most of its settings are the opposite of
// the main window's, so a query that answers for the wrong window gives a wrong value.
class WindowQueriesTest : public ::testing::Test {
 protected:
  WindowQueriesTest() {
    fw::WindowConfig tool;
    tool.label = "tool";
    tool.title = "Levels";
    tool.width = 420;
    tool.height = 260;
    tool.x = 30;
    tool.y = 50;
    tool.decorations = false;
    tool.resizable = false;
    tool.maximizable = false;
    tool.closable = false;
    tool.always_on_top = true;
    tool.theme = fw::WindowTheme::light;
    // A constructor cannot use the ASSERT macros, which return from the function; the exception
    // makes the test fail instead of running without its window.
    if (auto created = program.driver.app().create_window(tool); !created)
      throw std::runtime_error(created.error());
  }

  fw::CommandReply call(const std::string& command, Json args = Json::object()) {
    return program.invoke("plugin:window|" + command, std::move(args));
  }
  // The caller is still the main window; only the label argument points at "tool". The arguments
  // are a copy, so adding the label leaves the caller's value alone.
  fw::CommandReply on_tool(const std::string& command, Json args = Json::object()) {
    args["label"] = "tool";
    return call(command, std::move(args));
  }

  testing::HeadlessProgram program;
};

TEST_F(WindowQueriesTest, QueriesDescribeTheCallingWindowOrTheNamedOne) {
  struct Case {
    std::string command;
    // The expected answers of the two windows to the same command.
    Json main, tool;
  };
  const std::vector<Case> cases = {
      {"is_maximized", true, false},
      {"is_minimized", false, false},
      {"is_visible", false, true},
      {"is_focused", false, true},
      {"is_decorated", false, false},
      {"is_resizable", true, false},
      {"is_fullscreen", false, false},
      {"is_maximizable", true, false},
      {"is_minimizable", true, true},
      {"is_closable", true, false},
      {"is_enabled", true, true},
      {"is_always_on_top", false, true},
      // Logical pixels; the headless windows have no frame and a scale of one.
      {"inner_size", Json{{"width", 1280}, {"height", 800}}, Json{{"width", 420}, {"height", 260}}},
      {"outer_size", Json{{"width", 1280}, {"height", 800}}, Json{{"width", 420}, {"height", 260}}},
      {"inner_position", Json{{"x", 0}, {"y", 0}}, Json{{"x", 30}, {"y", 50}}},
      {"outer_position", Json{{"x", 0}, {"y", 0}}, Json{{"x", 30}, {"y", 50}}},
      {"scale_factor", 1, 1},
      {"title", "Quellary client", "Levels"},
      // The main window follows the system's theme, which a headless backend cannot tell.
      {"theme", nullptr, "light"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // No label here, so the calling window answers; the same command then goes out again with the
    // label "tool".
    const auto main = call(c.command);
    ASSERT_TRUE(main.ok) << main.value;
    EXPECT_EQ(main.value, c.main);
    const auto tool = on_tool(c.command);
    ASSERT_TRUE(tool.ok) << tool.value;
    EXPECT_EQ(tool.value, c.tool);
  }
  // The list does not depend on visibility: "main" is in it although is_visible has just said
  // false.
  EXPECT_EQ(call("get_all_windows").value, (Json{"main", "splashscreen", "tool"}));
}

TEST_F(WindowQueriesTest, RequestsChangeWhatTheQueriesSay) {
  // Minimising also takes the focus away, which "tool" had when it was created.
  ASSERT_TRUE(on_tool("minimize").ok);
  EXPECT_EQ(on_tool("is_minimized").value, Json(true));
  EXPECT_EQ(on_tool("is_focused").value, Json(false));

  // The drag region's double-click leaves a window that may not be resized alone; the button does not.
  ASSERT_TRUE(on_tool("internal_toggle_maximize").ok);
  EXPECT_EQ(on_tool("is_maximized").value, Json(false));
  // This works although "tool" is neither resizable nor maximizable: those settings do not stop
  // the explicit command.
  ASSERT_TRUE(on_tool("toggle_maximize").ok);
  EXPECT_EQ(on_tool("is_maximized").value, Json(true));
  ASSERT_TRUE(on_tool("unmaximize").ok);
  EXPECT_EQ(on_tool("is_maximized").value, Json(false));

  // Likewise closable is false, yet the close command removes the window: later queries no longer
  // find it and the list drops it.
  ASSERT_TRUE(on_tool("close").ok);
  EXPECT_EQ(on_tool("title").value, Json("window not found"));
  EXPECT_EQ(call("get_all_windows").value, (Json{"main", "splashscreen"}));
}

TEST_F(WindowQueriesTest, SetMinSizeSetsOrLiftsTheMinimum) {
  // Reads the minimum from the recorder's copy of the window's configuration. An empty optional
  // means that there is no minimum.
  auto minimum = [&](const std::string& label) {
    (void)call("title");  // a round trip through the GUI thread: the change is made by now
    const auto record = program.driver.recorder().window(label);
    return std::pair{record->config.min_width, record->config.min_height};
  };
  ASSERT_EQ(minimum("main"), (std::pair{std::optional(1040.0), std::optional(784.0)}));

  // Fractions are kept: 700.5 comes back unrounded.
  ASSERT_TRUE(call("set_min_size", {{"value", {{"width", 900}, {"height", 700.5}}}}).ok);
  EXPECT_EQ(minimum("main"), (std::pair{std::optional(900.0), std::optional(700.5)}));
  ASSERT_TRUE(on_tool("set_min_size", {{"value", {{"width", 200}, {"height", 100}}}}).ok);
  EXPECT_EQ(minimum("tool"), (std::pair{std::optional(200.0), std::optional(100.0)}));
  // An explicit null lifts both minimums at once; leaving the key out is an error, as the first
  // refused case shows.
  ASSERT_TRUE(call("set_min_size", {{"value", nullptr}}).ok);
  EXPECT_EQ(minimum("main"), (std::pair{std::optional<double>(), std::optional<double>()}));

  // Each case breaks one rule, and the text must name the side at fault. A string of digits is not
  // taken as a number, and 0 is refused just as -1 is.
  const std::vector<std::pair<Json, std::string>> refused = {
      {Json::object(), "missing required key value"},
      {{{"value", "900x700"}}, "expected {width, height} or null"},
      {{{"value", {{"width", 900}}}}, "expected a number height"},
      {{{"value", {{"width", "900"}, {"height", 700}}}}, "expected a number width"},
      {{{"value", {{"width", 0}, {"height", 700}}}}, "the width must be a positive length"},
      {{{"value", {{"width", 900}, {"height", -1}}}}, "the height must be a positive length"},
  };
  for (const auto& [args, refusal] : refused) {
    SCOPED_TRACE(args.dump());
    // on_tool adds the label, so even the empty object names a window and fails only for its
    // missing value.
    const auto reply = on_tool("set_min_size", args);
    ASSERT_FALSE(reply.ok);
    EXPECT_THAT(reply.value.get<std::string>(), ::testing::HasSubstr(refusal));
  }
  // Still the 200 by 100 set above: a refused call changes nothing, not even when one of its two
  // sides was good.
  EXPECT_EQ(minimum("tool"), (std::pair{std::optional(200.0), std::optional(100.0)}));
}

TEST_F(WindowQueriesTest, MonitorsAndThePointerAreNotSupportedAndBadLabelsAreRefused) {
  // The refusal repeats the full command name with its prefix, so the page can tell which call
  // failed.
  for (const std::string command :
       {"current_monitor", "primary_monitor", "available_monitors", "monitor_from_point", "cursor_position",
        "activity_name", "scene_identifier"}) {
    SCOPED_TRACE(command);
    const auto reply = call(command);
    ASSERT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, Json("plugin:window|" + command + " is not supported on this platform"));
  }
  // A label of the wrong type is an error; it does not fall back to the calling window.
  const auto wrong = call("is_visible", {{"label", 3}});
  ASSERT_FALSE(wrong.ok);
  EXPECT_THAT(wrong.value.get<std::string>(),
              ::testing::HasSubstr("invalid type: number, expected a string"));
  // A window named by the page's own label argument, not by the caller: the grant is for "main" only.
  const auto from_tool = program.driver.invoke("plugin:window|minimize", Json::object(), "tool");
  EXPECT_FALSE(from_tool.ok);
}

}  // namespace
}  // namespace quellary
