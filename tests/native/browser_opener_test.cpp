// Opening service pages in the user's browser.
#include "shell/browser_opener.h"

#include <gtest/gtest.h>

#include "headless_app.h"
#include "stand_in_program.h"
#include "temp_home.h"

namespace quellary {
namespace {

using fw::Json;

TEST(BrowserOpener, AcceptsOnlyPlainWebAddresses) {
  const std::string prefix = "Only http(s) URLs are allowed";
  const std::string forbidden = "URL contains forbidden characters";
  // The case with the NUL passes its length, 21, because the string would otherwise end after 20
  // characters and be accepted.
  struct Case {
    std::string url;
    std::optional<std::string> error;  // none: accepted
    std::string opened = {};
  } cases[] = {
      {" \t\nhttps://example.com/sign-in\r\n ", std::nullopt, "https://example.com/sign-in"},
      {"\u3000https://example.com\u00A0", std::nullopt, "https://example.com"},
      {"http://", std::nullopt, "http://"},
      {"https://", std::nullopt, "https://"},
      {"https://example.com/a b/Ελληνικά?q=%20(1)\x7f", std::nullopt,
       "https://example.com/a b/Ελληνικά?q=%20(1)\x7f"},
      {"https://example.com/\nnext", forbidden},
      {"https://example.com/?a=1&b=2", forbidden},
      {"https://example.com/\"", forbidden},
      {"https://example.com/<x>", forbidden},
      {"https://example.com/^", forbidden},
      {"https://example.com/|id", forbidden},
      {std::string("https://example.com/\0", 21), forbidden},
      {"HTTPS://example.com", prefix},
      {"http:/", prefix},
      {"mailto:ann@mail.example", prefix},
      {"file:///etc/passwd", prefix},
      {"", prefix},
      {"   ", prefix},
      {"ftp://example.com/&", prefix},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto checked = shell::checked_browser_url(c.url);
    if (c.error) {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error(), *c.error);
    } else {
      ASSERT_TRUE(checked) << checked.error();
      EXPECT_EQ(*checked, c.opened);
    }
  }
}

TEST(BrowserOpener, HandsTheAddressToTheOpenerAsOneArgument) {
  testing::StandInProgram opener;
  EXPECT_FALSE(shell::open_in_browser("https://example.com/?a=1&b=2", opener.path().string()));
  EXPECT_FALSE(shell::open_in_browser("file:///etc/passwd", opener.path().string()));
  // A shell would split this at the spaces and act on the semicolon, the $( ) and the backticks.
  // Arriving unchanged as one argument shows that none is involved; only the outer spaces are
  // gone.
  auto opened = shell::open_in_browser("  https://example.com/a b;$(id)`id`*  ", opener.path().string());
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opener.calls(), (std::vector<std::vector<std::string>>{{"https://example.com/a b;$(id)`id`*"}}))
      << "one run, for the accepted address only";

  auto missing = shell::open_in_browser("https://example.com", "/nonexistent/xdg-open");
  ASSERT_FALSE(missing);
  // Error 2 is ENOENT: a missing opener comes back as an error value with the system's own text.
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

TEST(BrowserOpener, TheCommandUsesTheDesktopOpenerOnThePath) {
  testing::TempHome home;
  testing::StandInProgram opener;
  testing::ScopedEnv path("PATH", opener.folder().string());
  testing::HeadlessProgram program;

  auto refused = program.invoke("open_in_browser", Json{{"url", "javascript:alert(1)"}});
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, Json("Only http(s) URLs are allowed"));

  auto reply = program.invoke("open_in_browser", Json{{"url", "https://example.com/pricing"}});
  ASSERT_TRUE(reply.ok) << reply.value.dump();
  EXPECT_EQ(reply.value, Json());
  // The refused address above must add no run, so the list has a single entry.
  EXPECT_EQ(opener.calls(), (std::vector<std::vector<std::string>>{{"https://example.com/pricing"}}));
}

}  // namespace
}  // namespace quellary
