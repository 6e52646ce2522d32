/*
 * Checks the desktop entry that makes a program the handler of a link scheme: first the quoting of
 * its path alone, then the whole registration. The registration tests hold a temporary home for
 * their whole run and look for the written files under it.
 */
#include "platform/os/link_scheme.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/os/process.h"
#include "temp_home.h"

namespace quellary {
namespace {

TEST(LinkSchemeTest, TheExecLineQuotesThePathByTheDesktopEntryRules) {
  // Two layers of escaping add up: quoting puts a backslash before a dollar sign, and the entry
  // file's string rules double that backslash. So a dollar sign gets two backslashes and a single
  // backslash becomes four. A percent sign is doubled because it starts field codes such as %u.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/opt/quellary/quellary", R"("/opt/quellary/quellary" %u)"},
      {"/home/a b/quellary", R"("/home/a b/quellary" %u)"},
      {"/x$y`z", R"("/x\\$y\\`z" %u)"},
      {"/x\"y", R"("/x\\"y" %u)"},
      {"/x\\y", R"("/x\\\\y" %u)"},
      {"/100%/q", R"("/100%%/q" %u)"},
  };
  for (const auto& [path, exec] : cases) EXPECT_EQ(platform::desktop_entry_exec(path), exec) << path;
}

TEST(LinkSchemeTest, WritesTheEntryAndMakesItTheUsersDefaultHandler) {
  testing::TempHome home;
  // Puts mimeapps.list where the test reads it below.
  testing::ScopedEnv config{"XDG_CONFIG_HOME", (home.home() / ".config").string()};
  auto registered =
      platform::register_link_scheme({"quellary", "com.quellary.desktop", "Quellary", "/opt/q/quellary"});
  const auto entry = home.data() / "applications" / "com.quellary.desktop-quellary-handler.desktop";
  ASSERT_TRUE(std::filesystem::exists(entry));
  std::ifstream in(entry);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text,
            "[Desktop Entry]\nType=Application\nName=Quellary\nExec=\"/opt/q/quellary\" %u\nTerminal=false\n"
            "NoDisplay=true\nMimeType=x-scheme-handler/quellary;\n");
  // The entry is checked before this skip because it is written even without xdg-mime; the result
  // and the default handler are checked only with the tool present.
  if (!platform::find_program("xdg-mime")) GTEST_SKIP() << "xdg-mime is not installed";
  ASSERT_TRUE(registered) << registered.error();
  std::ifstream list(home.home() / ".config" / "mimeapps.list");
  const std::string defaults((std::istreambuf_iterator<char>(list)), std::istreambuf_iterator<char>());
  EXPECT_NE(defaults.find("x-scheme-handler/quellary=com.quellary.desktop-quellary-handler.desktop"),
            std::string::npos)
      << defaults;
}

TEST(LinkSchemeTest, APathThatCannotBeWrittenIntoAnEntryIsRefused) {
  testing::TempHome home;
  // Written as it stands, the line break in this path would add a second Exec line to the entry.
  EXPECT_FALSE(platform::register_link_scheme({"quellary", "id", "Quellary", "/opt/q\nExec=evil"}));
  EXPECT_FALSE(std::filesystem::exists(home.data() / "applications" / "id-quellary-handler.desktop"));
}

}  // namespace
}  // namespace quellary
