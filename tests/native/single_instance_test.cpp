// One instance per user: the hand-over's framing, the private runtime folder, the lock and socket, and the
// plugin that hands a second start over to the first and ends it before it opens a window.
#include "platform/os/single_instance.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>
#include <fstream>
#include <future>
#include <string_view>
#include <thread>
#include <vector>

#include "framework/headless/test_driver.h"
#include "framework/plugins/standard_plugins.h"
#include "manifest/app_manifest.h"
#include "platform/os/linux/unique_fd.h"
#include "platform/os/runtime_dir.h"
#include "shell/startup.h"
#include "silent_flood.h"
#include "temp_home.h"

namespace quellary {
namespace {

using platform::HandOver;
using Outcome = platform::HandOverOutcome;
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

TEST(HandOverFramingTest, AFrameIsReadFromPiecesOfAnySizeAndAnythingElseBreaksIt) {
  using State = platform::HandOverFrameReader::State;
  const HandOver sent{"/home/u", {"/usr/bin/quellary", "quellary://auth?x=1"}};
  const std::string frame = platform::frame_hand_over(sent);
  for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}, frame.size()}) {
    platform::HandOverFrameReader reader(1024);
    State state = State::incomplete;
    for (std::size_t at = 0; at < frame.size(); at += piece) {
      EXPECT_EQ(state, State::incomplete) << piece;
      state = reader.add(std::string_view(frame).substr(at, piece));
    }
    EXPECT_EQ(state, State::complete) << piece;
    EXPECT_EQ(reader.hand_over(), sent);
  }
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t max_bytes;
  };
  const Case broken[] = {
      {"a byte after the frame", frame + "x", 1024},
      {"longer than allowed", frame, frame.size() - 5},
      {"a length beyond the limit", std::string("\xff\xff\xff\x7f", 4), 1024},
      {"a body that is no hand-over", std::string("\x03\0\0\0abc", 7), 1024},
  };
  for (const auto& c : broken) {
    platform::HandOverFrameReader reader(c.max_bytes);
    EXPECT_EQ(reader.add(c.bytes), State::broken) << c.what;
    EXPECT_FALSE(reader.hand_over()) << c.what;
  }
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
  EXPECT_EQ(platform::hand_over_to_running_instance(dir, kIdentifier, sent, 10s), Outcome::handled);
  EXPECT_EQ(received.get_future().get(), sent);

  // Once the first instance lets go, nobody listens and the next start is the first.
  first.guard.reset();
  EXPECT_FALSE(std::filesystem::exists(dir / (std::string(kIdentifier) + "-sic")));
  EXPECT_EQ(platform::hand_over_to_running_instance(dir, kIdentifier, sent, 1s), Outcome::unreachable);
  auto again = platform::claim_instance(dir, kIdentifier, [](HandOver) { return true; });
  EXPECT_TRUE(again.guard);
}

TEST_F(RuntimeFolderTest, AnInstanceThatCouldNotHandleTheHandOverDeclinesIt) {
  auto dir = *platform::user_runtime_dir(kIdentifier);
  auto ending = platform::claim_instance(dir, kIdentifier, [](HandOver) { return false; });
  ASSERT_TRUE(ending.guard);
  EXPECT_EQ(platform::hand_over_to_running_instance(dir, kIdentifier, {"/", {"q", "quellary://x"}}, 10s),
            Outcome::declined);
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
  EXPECT_EQ(platform::hand_over_to_running_instance(dir, kIdentifier, {"/", {"q"}}, 10s), Outcome::handled);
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

  // Starts the program again beside a running one: its run ends with 0 and it never creates a window.
  static void start_again_and_expect_it_to_end() {
    fw::headless::TestDriver second;
    auto outcome = second.start(shell::make_app_builder(second.backend_factory(true)),
                                manifest::build_app_manifest(fw::AssetTable{}));
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(*outcome, 0);
    EXPECT_TRUE(second.recorder().windows().empty());
  }
};

TEST_F(SingleInstancePluginTest, ASecondStartHandsOverToTheFirstAndEndsWithZeroBeforeAnyWindow) {
  fw::headless::TestDriver first;
  ASSERT_TRUE(first.start(shell::make_app_builder(first.backend_factory(/*desktop_session=*/true)),
                          manifest::build_app_manifest(fw::AssetTable{})));

  // What a second start of the program sends.
  const auto dir = runtime_root.path() / kIdentifier;
  const HandOver second_start{"/tmp",
                              {"/usr/bin/quellary", "quellary://auth?session_token=t|u", "quellary://b"}};
  ASSERT_EQ(platform::hand_over_to_running_instance(dir, kIdentifier, second_start, 10s), Outcome::handled);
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

  // The program itself started again.
  start_again_and_expect_it_to_end();
}

// A connection to the socket as any program of the user's could make it, which sends `bytes` and then stays
// open without a word more.
platform::UniqueFd idle_client(const std::filesystem::path& socket, std::string_view bytes) {
  platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  if (!bytes.empty()) {
    EXPECT_EQ(::send(fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL), std::ssize(bytes));
  }
  return fd;
}

std::vector<fw::Json> deep_links(fw::headless::TestDriver& program) {
  (void)program.invoke("get_min_recording_disk_space_gb");  // what was posted to the GUI thread has run
  std::vector<fw::Json> links;
  for (const auto& e : program.recorder().events()) {
    if (e.event == "single-instance-deep-link" && e.window_label == "main") links.push_back(e.payload);
  }
  return links;
}

TEST_F(SingleInstancePluginTest, SilentAndSlowClientsOfTheSocketHoldUpNoSecondStart) {
  fw::headless::TestDriver first;
  ASSERT_TRUE(first.start(shell::make_app_builder(first.backend_factory(/*desktop_session=*/true)),
                          manifest::build_app_manifest(fw::AssetTable{})));
  const auto dir = runtime_root.path() / kIdentifier;
  const auto socket = dir / (std::string(kIdentifier) + "-sic");
  std::vector<platform::UniqueFd> idle;
  for (int i = 0; i < 4; ++i) idle.push_back(idle_client(socket, ""));
  idle.push_back(idle_client(socket, std::string("\x40\0", 2)));          // half a length
  idle.push_back(idle_client(socket, std::string("\x40\0\0\0\x02", 5)));  // the start of a hand-over

  const HandOver with_link{"/tmp", {"/usr/bin/quellary", "quellary://auth?session_token=t"}};
  EXPECT_EQ(platform::hand_over_to_running_instance(dir, kIdentifier, with_link, 10s), Outcome::handled);
  EXPECT_EQ(deep_links(first), std::vector<fw::Json>{fw::Json("quellary://auth?session_token=t")});

  start_again_and_expect_it_to_end();
}

// A second start as the program makes it: a connection that ended without an answer is tried again. Under a
// flood, a start that has connected but not yet sent a byte (its thread not scheduled in time, on a busy
// machine) may be the silent client dropped to make room; it has handed nothing over, so trying again loses
// and repeats nothing.
Outcome hand_over_as_a_start_does(const std::filesystem::path& dir, const HandOver& hand_over) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    const auto outcome = platform::hand_over_to_running_instance(dir, kIdentifier, hand_over, 10s);
    if (outcome != Outcome::unreachable || std::chrono::steady_clock::now() >= deadline) return outcome;
    std::this_thread::sleep_for(50ms);
  }
}

TEST_F(SingleInstancePluginTest, AFloodOfSilentClientsLosesNoSecondStartsLink) {
  fw::headless::TestDriver first;
  ASSERT_TRUE(first.start(shell::make_app_builder(first.backend_factory(/*desktop_session=*/true)),
                          manifest::build_app_manifest(fw::AssetTable{})));
  const auto dir = runtime_root.path() / kIdentifier;
  std::vector<fw::Json> sent;
  {
    const auto socket = dir / (std::string(kIdentifier) + "-sic");
    testing::SilentFlood flood(socket, 4);
    std::this_thread::sleep_for(100ms);  // every place of the listener is taken
    for (int i = 0; i < 10; ++i) {
      const std::string link = "quellary://auth?session_token=t" + std::to_string(i);
      EXPECT_EQ(hand_over_as_a_start_does(dir, {"/tmp", {"/usr/bin/quellary", link}}), Outcome::handled) << i;
      sent.emplace_back(link);
    }
    // A start whose message comes in two pieces keeps its place while the flood goes on in between.
    const std::string slow_link = "quellary://auth?session_token=slow";
    const std::string frame = platform::frame_hand_over({"/tmp", {"/usr/bin/quellary", slow_link}});
    auto slow = idle_client(socket, std::string_view(frame).substr(0, 10));
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(::send(slow.get(), frame.data() + 10, frame.size() - 10, MSG_NOSIGNAL), std::ssize(frame) - 10);
    const timeval patience{10, 0};
    ::setsockopt(slow.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    char answer = 0;
    EXPECT_EQ(::recv(slow.get(), &answer, 1, 0), 1);
    EXPECT_EQ(answer, '\x06');  // acknowledged
    sent.emplace_back(slow_link);
    // The program itself started again, its own tries and all.
    start_again_and_expect_it_to_end();
  }
  EXPECT_EQ(deep_links(first), sent);
}

TEST_F(SingleInstancePluginTest, AStartThatCannotHandOverInTimeEndsWithAnErrorInsteadOfRunningBesideIt) {
  const auto dir = platform::user_runtime_dir(kIdentifier);
  ASSERT_TRUE(dir) << dir.error();
  // A running instance whose event loop is stuck: it reads the hand-over but never gets to handle it.
  std::promise<void> unstick;
  auto stuck_loop = unstick.get_future().share();
  auto running = platform::claim_instance(*dir, kIdentifier, [stuck_loop](HandOver) {
    stuck_loop.wait();
    return true;
  });
  ASSERT_TRUE(running.guard);
  struct Unstick {
    std::promise<void>& promise;
    ~Unstick() { promise.set_value(); }
  } unstick_at_end{unstick};

  fw::headless::TestDriver second;
  fw::Builder builder(second.backend_factory(/*desktop_session=*/true));
  builder.plugin(fw::plugins::single_instance(nullptr, 1s));
  auto outcome = second.start(std::move(builder), manifest::build_app_manifest(fw::AssetTable{}));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(
      outcome.error(),
      "Another instance of Quellary client is running but did not take over this start within 1 second, "
      "so this start ends instead of running beside it");
  EXPECT_TRUE(second.recorder().windows().empty());
}

TEST_F(SingleInstancePluginTest, TheLinkSchemeIsRegisteredForTheUserAtStart) {
  fw::headless::TestDriver program;
  ASSERT_TRUE(program.start(shell::make_app_builder(program.backend_factory(true)),
                            manifest::build_app_manifest(fw::AssetTable{})));
  const auto entry = home.data() / "applications" / "com.quellary.desktop-quellary-handler.desktop";
  // The registration runs beside the start, so that the page does not wait for it: the entry is read until it
  // has been written whole.
  const auto read_entry = [&] {
    std::ifstream in(entry);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  std::string text = read_entry();
  for (int tries = 0; tries < 200 && text.find("MimeType=") == std::string::npos; ++tries) {
    std::this_thread::sleep_for(50ms);
    text = read_entry();
  }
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
