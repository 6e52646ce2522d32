// The command gate: which framework and plugin calls the pages of which windows and origins may make.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/permissions/gate.h"
#include "framework/plugin.h"
#include "headless_app.h"
#include "manifest/catalogue.h"
#include "manifest/main_capability.h"

namespace quellary {
namespace {

using fw::Json;
using ::testing::HasSubstr;

// An origin that the program's own manifest does not grant.
constexpr const char* kRemote = "https://example.com";

// One call as the gate sees it: the command, the label of the calling window and the origin of its
// page. passes means that the gate lets it through, not that the plugin succeeds.
struct GateCase {
  std::string command;
  std::string window;
  std::string origin;
  bool passes;
};

// The program as it runs, its plugins included: a call the gate refuses says so and names the command; one
// it lets through reaches the plugin lookup (and is answered there, whatever the plugin can do in this
// build).
TEST(CommandGateTest, PluginCallsPassOnlyForTheMainWindowOnTheLocalOrigin) {
  testing::HeadlessProgram program;
  const std::string local(fw::kLocalOrigin);
  // The rows vary one thing at a time. "Main", "MAIN", "main2" and "main-other" show that the
  // window label must match exactly, without case folding or prefixes. The ungranted names sit
  // beside granted ones of the same plugin, such as open_path beside open_url, so a grant covers
  // single commands and not a whole plugin. The last rows keep a granted command and the main
  // window and change the origin alone.
  const std::vector<GateCase> cases = {
      {"plugin:window|minimize", "main", local, true},
      {"plugin:window|toggle_maximize", "main", local, true},
      {"plugin:window|close", "main", local, true},
      {"plugin:window|internal_toggle_maximize", "main", local, true},
      {"plugin:window|minimize", "splashscreen", local, false},
      {"plugin:window|toggle_maximize", "splashscreen", local, false},
      {"plugin:window|close", "splashscreen", local, false},
      {"plugin:window|minimize", "Main", local, false},
      {"plugin:window|minimize", "MAIN", local, false},
      {"plugin:window|minimize", "main2", local, false},
      {"plugin:window|minimize", "main-other", local, false},
      {"plugin:window|minimize", "", local, false},
      {"plugin:window|start_dragging", "main", local, false},
      {"plugin:window|show", "main", local, false},
      {"plugin:deep-link|get_current", "main", local, true},
      {"plugin:deep-link|register", "main", local, false},
      {"plugin:deep-link|unregister", "main", local, false},
      {"plugin:deep-link|is_registered", "main", local, false},
      {"plugin:opener|open_url", "main", local, true},
      {"plugin:opener|open_path", "main", local, false},
      {"plugin:fs|read_file", "main", local, true},
      {"plugin:fs|size", "main", local, false},
      {"plugin:fs|scope-app-index", "main", local, true},
      {"plugin:app|version", "main", local, true},
      {"plugin:updater|check", "main", local, true},
      {"plugin:nope|thing", "main", local, false},
      {"plugin:window|minimize", "main", kRemote, false},
      {"plugin:app|version", "main", "http://127.0.0.1:1420", false},
      {"plugin:fs|read_file", "main", "app://localhost.evil", false},
      {"plugin:opener|open_url", "main", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " from " + c.window + " on " + c.origin);
    auto reply = program.driver.invoke(c.command, Json::object(), c.window, c.origin);
    // One answer for one call: a refused call must not go on to the plugin and be answered a
    // second time.
    EXPECT_EQ(program.driver.answers_to_last_call(), 1);
    // Both parts are needed. A plugin may fail in a headless run for reasons of its own, and such
    // an error still counts as having passed the gate.
    const bool refused = !reply.ok && reply.value == Json(fw::permissions::command_not_allowed(c.command));
    EXPECT_EQ(!refused, c.passes) << reply.value.dump();
  }
  // A refusal names the command.
  EXPECT_THAT(fw::permissions::command_not_allowed("plugin:fs|size"), HasSubstr("plugin:fs|size"));
}

// Names without the "plugin:" prefix are not held to the main window. An unknown one is therefore
// answered with command_not_found and not with the gate's refusal.
TEST(CommandGateTest, OwnCommandsPassFromAnyWindowAndUnknownOnesAreNotFound) {
  testing::HeadlessProgram program;
  for (const std::string window : {"main", "splashscreen", "anything"}) {
    SCOPED_TRACE(window);
    auto known = program.driver.invoke("get_min_recording_disk_space_gb", Json::object(), window);
    ASSERT_TRUE(known.ok) << known.value.dump();
    EXPECT_EQ(known.value, Json(5.0));
    auto unknown = program.driver.invoke("get_recordingz", Json::object(), window);
    ASSERT_FALSE(unknown.ok);
    EXPECT_EQ(unknown.value, Json(fw::errors::command_not_found("get_recordingz")));
  }
}

// A stand-in file-system plugin that knows one command, so that what passes the gate and is unknown to the
// plugin shows as not found.
class KnowsReadFile final : public fw::Plugin {
 public:
  // Matches the part of a call between "plugin:" and "|", so "plugin:fs|read_file" arrives at
  // handle() as "read_file".
  std::string_view name() const override { return "fs"; }
  bool handle(std::string_view command, fw::Invoke& invoke) override {
    // False without an answer tells the framework that the command is unknown, and the framework
    // then answers the call itself.
    if (command != "read_file") return false;
    invoke.responder.resolve(Json("read"));
    return true;
  }
};

// Shows the three outcomes side by side: granted and known resolves, granted but unknown to the
// plugin is not found, and not granted is refused before the plugin is asked.
TEST(CommandGateTest, AGrantedNameThePluginDoesNotKnowIsNotFound) {
  fw::headless::TestDriver driver;
  fw::Builder builder(driver.backend_factory());
  builder.plugin(std::make_unique<KnowsReadFile>());
  // The program's real manifest supplies the grants; the plugin alone is replaced.
  ASSERT_TRUE(driver.start(std::move(builder), manifest::build_app_manifest(fw::AssetTable{})));

  EXPECT_EQ(driver.invoke("plugin:fs|read_file").value, Json("read"));
  auto scope_name = driver.invoke("plugin:fs|scope-app-index");
  ASSERT_FALSE(scope_name.ok);
  EXPECT_EQ(scope_name.value, Json(fw::errors::command_not_found("plugin:fs|scope-app-index")));
  auto refused = driver.invoke("plugin:fs|size");
  EXPECT_EQ(refused.value, Json(fw::permissions::command_not_allowed("plugin:fs|size")));
}

TEST(CommandGateTest, TheGateChecksDeniedEntriesFirstAndNeverTheDataChannel) {
  auto manifest = manifest::build_permission_manifest();
  const fw::permissions::CallSite main{"main", "main", fw::kLocalOrigin};
  const fw::permissions::CallSite remote{"main", "main", kRemote};
  // The starting point: close is granted, so the refusal further down can come from the denied
  // entry alone.
  EXPECT_TRUE(fw::permissions::check_plugin_command(manifest, "plugin:window|close", main));

  // The permission is named in the catalogue's form, "core:window:deny-close", and resolve() turns
  // it into entries for the command "plugin:window|close".
  fw::permissions::Capability deny_close{"deny", {"main"}, {}, true, {}, {"core:window:deny-close"}};
  auto denying = fw::permissions::resolve(manifest::build_catalogue(), std::span(&deny_close, 1));
  ASSERT_TRUE(denying);
  // The denied entries are replaced while the grants stay, which leaves close both granted and
  // denied. The denial wins, and minimize, which has no denied entry, still passes.
  manifest.denied = denying->denied;
  EXPECT_FALSE(fw::permissions::check_plugin_command(manifest, "plugin:window|close", main));
  EXPECT_TRUE(fw::permissions::check_plugin_command(manifest, "plugin:window|minimize", main));

  // The data channel passes even from a remote origin, and from a window and an empty origin that
  // the plugin commands above are refused for.
  for (const auto& site : {main, remote, fw::permissions::CallSite{"splashscreen", "splashscreen", ""}})
    EXPECT_TRUE(fw::permissions::check_plugin_command(manifest, fw::permissions::kDataChannelCommand, site));
}

TEST(CommandGateTest, RemoteGrantsMatchTheirOriginPatternOnly) {
  // This capability reaches the main window on origins matching the pattern, and the local origin
  // is not included in it. The same window label is used in all three checks, so the origin alone
  // decides.
  fw::permissions::Capability remote{
      "r", {"main"}, {}, false, {"https://*.example.com"}, {"process:default"}};
  auto manifest = fw::permissions::resolve(manifest::build_catalogue(), std::span(&remote, 1));
  ASSERT_TRUE(manifest);
  auto check = [&](const char* origin) {
    return fw::permissions::check_plugin_command(*manifest, "plugin:process|exit", {"main", "main", origin})
        .ok();
  };
  // The "*" stands for "app" here; example.org differs in the fixed part of the pattern and is
  // refused.
  EXPECT_TRUE(check("https://app.example.com"));
  EXPECT_FALSE(check("https://example.org"));
  EXPECT_FALSE(check(fw::kLocalOrigin.data()));
}

}  // namespace
}  // namespace quellary
