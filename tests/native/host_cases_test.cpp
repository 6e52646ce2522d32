// The web interface's fake host stands in for this program in the page's tests. The cases here are shared
// with those tests (tests/shared/host-cases.json) and run against the real program, so that the two answer
// alike; the page's list of granted commands is held to the manifest's allow-list for the same reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "headless_app.h"
#include "manifest/app_manifest.h"

namespace quellary {
namespace {

using fw::Json;

const std::filesystem::path kSourceDir = QUELLARY_SOURCE_DIR;

Json read_json(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return Json::parse(in);
}

std::string describe(const fw::CommandReply& reply) {
  if (reply.bytes) return "bytes (" + std::to_string(reply.bytes->size()) + ")";
  return std::string(reply.ok ? "value " : "error ") + reply.value.dump();
}

TEST(HostCasesTest, TheProgramAnswersTheSharedCasesAsTheFakeHostDoes) {
  const Json cases = read_json(kSourceDir / "tests/shared/host-cases.json");
  ASSERT_TRUE(cases.is_array());
  ASSERT_FALSE(cases.empty());
  testing::HeadlessProgram program;
  for (const Json& c : cases) {
    const std::string cmd = c.at("cmd").get<std::string>();
    const Json args = c.value("args", Json::object());
    const Json& expect = c.at("expect");
    SCOPED_TRACE(cmd + " " + args.dump());
    const fw::CommandReply reply = program.invoke(cmd, args);
    if (expect.contains("error")) {
      EXPECT_FALSE(reply.ok) << describe(reply);
      EXPECT_EQ(reply.value, expect.at("error")) << describe(reply);
    } else {
      EXPECT_TRUE(reply.ok) << describe(reply);
      EXPECT_EQ(reply.value, expect.at("value")) << describe(reply);
    }
  }
}

TEST(HostCasesTest, ThePageListOfGrantedCommandsIsTheManifestAllowList) {
  const Json listed = read_json(kSourceDir / "web/platform/granted-commands.json");
  const fw::AppManifest manifest = manifest::build_app_manifest(fw::AssetTable{});
  ASSERT_TRUE(manifest.permissions.has_value());
  // The test hooks are granted only in test builds, and the page's own code never calls them.
  std::vector<std::string> granted;
  for (const auto& [name, entries] : manifest.permissions->allowed) {
    if (!name.starts_with("plugin:test-hooks|")) granted.push_back(name);
  }
  // Byte order and no repeats, as the allow-list keeps them, so that a difference reads as one line.
  EXPECT_EQ(listed.get<std::vector<std::string>>(), granted)
      << "web/platform/granted-commands.json should read:\n"
      << Json(granted).dump(2);
  // The fake host's gate knows only the allow-list; a deny entry would make it pass what the program refuses.
  EXPECT_TRUE(manifest.permissions->denied.empty());
}

}  // namespace
}  // namespace quellary
