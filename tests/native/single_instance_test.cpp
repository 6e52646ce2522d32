// One instance per user: the hand-over's framing, the private runtime folder, the lock and socket, and the
// plugin that hands a second start over to the first and ends it before it opens a window.
#include "platform/os/single_instance.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <future>

#include "framework/headless/test_driver.h"
#include "manifest/app_manifest.h"
#include "platform/os/runtime_dir.h"
#include "shell/startup.h"
#include "temp_home.h"

namespace quellary {
namespace {

using platform::HandOver;
using namespace std::chrono_literals;

constexpr const char* kIdentifier = "com.quellary.desktop";

TEST(HandOverFramingTest, EveryTextArrivesIntactAndBrokenMessagesAreRefused) {
  const std::vector<HandOver> cases = {
      {"", {}},
      {"/home/u", {"/usr/bin/quellary"}},
      {"/home/u", {"/usr/bin/quellary", "quellary://auth?a=1|b=2", "|", ""}},
      {std::string("/with\0nul", 9), {std::string("a\0b", 3), "\xc3\xa9t\xc3\xa9", std::string(70000, 'x')}},
  };
  for (const auto& c : cases) {
    const auto bytes = platform::encode_hand_over(c);
    EXPECT_EQ(platform::decode_hand_over(bytes), c);
    // Any cut or any extra byte is a broken message.
    EXPECT_FALSE(platform::decode_hand_over(std::string_view(bytes).substr(0, bytes.size() - 1)));
    EXPECT_FALSE(platform::decode_hand_over(bytes + "x"));
  }
  EXPECT_FALSE(platform::decode_hand_over(""));
  EXPECT_FALSE(platform::decode_hand_over(std::string("\xff\xff\xff\xff\0\0\0\0", 8)));  // count too large
}

class RuntimeFolderTest : public ::testing::Test {
 protected:
  testing::TempDir root;
  testing::ScopedEnv runtime{"XDG_RUNTIME_DIR", root.path().string()};
};

TEST_F(RuntimeFolderTest, IsCreatedClosedToOthersAndRefusedWhenOpenOrALink) {
  auto dir = platform::user_runtime_dir(kIdentifier);
  ASSERT_TRUE(dir) << dir.error();
  EXPECT_EQ(*dir, root.path() / kIdentifier);
  struct stat info {};
  ASSERT_EQ(::stat(dir->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  ::chmod(dir->c_str(), 0755);
  EXPECT_FALSE(platform::user_runtime_dir(kIdentifier));

  std::filesystem::create_directory(root.path() / "elsewhere");
  std::filesystem::create_directory_symlink(root.path() / "elsewhere", root.path() / "linked");
  EXPECT_FALSE(platform::user_runtime_dir("linked"));
}

TEST_F(RuntimeFolderTest, TheFirstClaimListensALaterOneSeesItAndTheHandOverIsAcknowledged) {
  auto dir = *platform::user_runtime_dir(kIdentifier);
  std::promise<HandOver> received;
  auto first = platform::claim_instance(dir, kIdentifier, [&](HandOver h) {
    received.set_value(std::move(h));
    return true;
  });
  ASSERT_TRUE(first.guard);

  auto second = platform::claim_instance(dir, kIdentifier, [](HandOver) { return true; });
  EXPECT_FALSE(second.guard);
  EXPECT_TRUE(second.another_runs);

  const HandOver sent{"/work", {"/usr/bin/quellary", "quellary://auth?token=x|y"}};
  EXPECT_TRUE(platform::hand_over_to_running_instance(dir, kIdentifier, sent, 10s));
  EXPECT_EQ(received.get_future().get(), sent);

  // Once the first instance lets go, nobody listens and the next start is the first.
  first.guard.reset();
  EXPECT_FALSE(std::filesystem::exists(dir / (std::string(kIdentifier) + "-sic")));
  EXPECT_FALSE(platform::hand_over_to_running_instance(dir, kIdentifier, sent, 1s));
  auto again = platform::claim_instance(dir, kIdentifier, [](HandOver) { return true; });
  EXPECT_TRUE(again.guard);
}

TEST_F(RuntimeFolderTest, AnInstanceThatCouldNotHandleTheHandOverDoesNotAcknowledgeIt) {
  auto dir = *platform::user_runtime_dir(kIdentifier);
  auto ending = platform::claim_instance(dir, kIdentifier, [](HandOver) { return false; });
  ASSERT_TRUE(ending.guard);
  EXPECT_FALSE(platform::hand_over_to_running_instance(dir, kIdentifier, {"/", {"q", "quellary://x"}}, 10s));
}

TEST_F(RuntimeFolderTest, AStaleSocketOfAnEndedInstanceIsReplaced) {
  auto dir = *platform::user_runtime_dir(kIdentifier);
  std::ofstream(dir / (std::string(kIdentifier) + "-sic")) << "left over";
  std::promise<HandOver> received;
  auto first = platform::claim_instance(dir, kIdentifier, [&](HandOver h) {
    received.set_value(std::move(h));
    return true;
  });
  ASSERT_TRUE(first.guard);
  EXPECT_TRUE(platform::hand_over_to_running_instance(dir, kIdentifier, {"/", {"q"}}, 10s));
  EXPECT_EQ(received.get_future().get().args, std::vector<std::string>{"q"});
}

// The program on the headless backend as if in the user's session, with the runtime, data and settings
// folders pointed at temporary ones.
class SingleInstancePluginTest : public ::testing::Test {
 protected:
  testing::TempDir runtime_root;
  testing::TempHome home;
  testing::ScopedEnv runtime{"XDG_RUNTIME_DIR", runtime_root.path().string()};
  testing::ScopedEnv config{"XDG_CONFIG_HOME", (home.home() / ".config").string()};
};

TEST_F(SingleInstancePluginTest, ASecondStartHandsOverToTheFirstAndEndsWithZeroBeforeAnyWindow) {
  fw::headless::TestDriver first;
  ASSERT_TRUE(first.start(shell::make_app_builder(first.backend_factory(/*desktop_session=*/true)),
                          manifest::build_app_manifest(fw::AssetTable{})));

  // What a second start of the program sends.
  const auto dir = runtime_root.path() / kIdentifier;
  const HandOver second_start{"/tmp",
                              {"/usr/bin/quellary", "quellary://auth?session_token=t|u", "quellary://b"}};
  ASSERT_TRUE(platform::hand_over_to_running_instance(dir, kIdentifier, second_start, 10s));
  (void)first.invoke("get_min_recording_disk_space_gb");
  std::vector<fw::Json> links;
  for (const auto& e : first.recorder().events()) {
    if (e.event == "single-instance-deep-link" && e.window_label == "main") links.push_back(e.payload);
  }
  EXPECT_EQ(links, std::vector<fw::Json>{fw::Json("quellary://auth?session_token=t|u")});
  bool focused = false;
  for (const auto& r : first.recorder().window_requests()) {
    focused = focused || (r.label == "main" && r.request == fw::WindowRequest::set_focus);
  }
  EXPECT_TRUE(focused);

  // The program itself started again: its run ends with 0 and it never creates a window.
  fw::headless::TestDriver second;
  auto outcome = second.start(shell::make_app_builder(second.backend_factory(true)),
                              manifest::build_app_manifest(fw::AssetTable{}));
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, 0);
  EXPECT_TRUE(second.recorder().windows().empty());
}

TEST_F(SingleInstancePluginTest, TheLinkSchemeIsRegisteredForTheUserAtStart) {
  fw::headless::TestDriver program;
  ASSERT_TRUE(program.start(shell::make_app_builder(program.backend_factory(true)),
                            manifest::build_app_manifest(fw::AssetTable{})));
  const auto entry = home.data() / "applications" / "com.quellary.desktop-quellary-handler.desktop";
  ASSERT_TRUE(std::filesystem::exists(entry));
  std::ifstream in(entry);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_THAT(text, ::testing::HasSubstr("MimeType=x-scheme-handler/quellary;\n"));
  EXPECT_THAT(text, ::testing::HasSubstr(" %u\n"));
}

TEST(SingleInstanceIsolationTest, ATestBackendNeitherClaimsTheSessionNorRegistersAnything) {
  testing::TempDir runtime_root;
  testing::TempHome home;
  testing::ScopedEnv runtime{"XDG_RUNTIME_DIR", runtime_root.path().string()};
  fw::headless::TestDriver program;
  ASSERT_TRUE(program.start(shell::make_app_builder(program.backend_factory()),
                            manifest::build_app_manifest(fw::AssetTable{})));
  EXPECT_FALSE(std::filesystem::exists(runtime_root.path() / kIdentifier));
  EXPECT_FALSE(std::filesystem::exists(home.data() / "applications"));
}

}  // namespace
}  // namespace quellary
