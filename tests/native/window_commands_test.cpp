// The window commands of the page's title bar, on the program's own windows.
#include <gtest/gtest.h>

#include "headless_app.h"

namespace quellary {
namespace {

using fw::Json;
using fw::WindowRequest;

TEST(WindowCommandsTest, TheTitleBarsCommandsActOnTheCallingWindowOrTheNamedOne) {
  testing::HeadlessProgram program;
  auto call = [&](const std::string& command, Json args = Json::object()) {
    return program.invoke("plugin:window|" + command, std::move(args));
  };
  // The main window is created maximised: a toggle restores it.
  EXPECT_EQ(call("is_maximized").value, Json(true));
  ASSERT_TRUE(call("toggle_maximize").ok);
  EXPECT_EQ(call("is_maximized").value, Json(false));
  ASSERT_TRUE(call("internal_toggle_maximize").ok);
  EXPECT_EQ(call("is_maximized").value, Json(true));
  ASSERT_TRUE(call("minimize").ok);
  ASSERT_TRUE(call("maximize").ok);
  EXPECT_EQ(call("inner_size").value, (Json{{"width", 1280.0}, {"height", 800.0}}));

  ASSERT_TRUE(call("close", Json{{"label", "splashscreen"}}).ok);
  EXPECT_FALSE(call("is_visible", Json{{"label", "splashscreen"}}).ok);
  EXPECT_EQ(call("minimize", Json{{"label", "nowhere"}}).value, Json("window not found"));
  EXPECT_FALSE(call("no_such_command").ok);

  std::vector<WindowRequest> main_requests;
  for (const auto& r : program.driver.recorder().window_requests()) {
    if (r.label == "main") main_requests.push_back(r.request);
  }
  EXPECT_EQ(main_requests, (std::vector<WindowRequest>{WindowRequest::unmaximize, WindowRequest::maximize,
                                                       WindowRequest::minimize, WindowRequest::maximize}));
}

}  // namespace
}  // namespace quellary
