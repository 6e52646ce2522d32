// The setup hook, the hand-over from the splash to the main window, the tray animation and the handling of a
// second start, on the headless backend with the watchdog's and the animation's clock in the test's hand.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/headless/test_driver.h"
#include "framework/png_image.h"
#include "manifest/app_manifest.h"
#include "platform/audio/fake/fake_clock.h"
#include "recording/converter.h"
#include "shell/desktop_clock.h"
#include "shell/second_instance.h"
#include "shell/setup_app.h"
#include "shell/startup.h"
#include "shell/tray_anim_state.h"
#include "shell/tray_animation.h"
#include "shell/tray_frames.h"
#include "stepped_clock.h"

namespace quellary {
namespace {

using fw::Json;
using fw::WindowRequest;
using ::testing::ElementsAre;

// Drives the desktop shell on the headless backend and compares the window requests, tray images
// and events the recorder has kept. A stepped clock holds the watchdog and animation threads in
// their sleeps until a test lets them go, so a test decides how far each has come. What they ask
// for is carried out on the GUI thread, so tests settle the program before they read the recorder.
// The recorder's lists are histories since the start, so an expectation names the earlier entries
// as well as the new ones.
fw::RgbaImage decoded(std::span<const std::uint8_t> png) {
  auto image = fw::decode_png(png);
  if (!image) throw std::runtime_error(image.error());
  return *image;
}

// The whole program on the headless backend, its desktop clock stepped by the test.
class DesktopProgram {
 public:
  // Without a main window the manifest's window list is emptied; the splash still opens, because
  // the setup hook creates it. A failed start throws, as gtest's fatal assertions cannot be used
  // in a constructor.
  explicit DesktopProgram(bool with_main_window = true) {
    auto manifest = manifest::build_app_manifest(fw::AssetTable{});
    if (!with_main_window) manifest.windows.clear();
    auto builder = shell::make_app_builder(driver.backend_factory());
    // Registered before the start, because the watchdog thread launched during setup already
    // sleeps on this clock.
    builder.manage<shell::DesktopClock>(shell::DesktopClock{clock});
    auto started = driver.start(std::move(builder), std::move(manifest));
    if (!started) throw std::runtime_error(started.error());
  }
  // The body runs before the members are destroyed, so the sleepers are let go while the driver
  // still exists.
  ~DesktopProgram() {
    // The detached watchdog and animation threads end once their sleeps are let go.
    clock->release_all();
  }

  const fw::AppHandle& app() const { return driver.app(); }
  const fw::headless::Recorder& recorder() const { return driver.recorder(); }
  fw::CommandReply invoke(const std::string& name) { return driver.invoke(name); }
  // Tasks posted to the GUI thread before this call have run when it returns.
  void settle() { (void)driver.invoke("get_min_recording_disk_space_gb"); }

  // Keeps the recorded order, which lets a test check show before focus. A label without requests
  // gives an empty list.
  std::vector<WindowRequest> requests_of(const std::string& label) const {
    std::vector<WindowRequest> out;
    for (const auto& r : recorder().window_requests()) {
      if (r.label == label) out.push_back(r.request);
    }
    return out;
  }

  // Declared before the driver: it exists when the constructor body hands it over, and the driver
  // is destroyed first.
  std::shared_ptr<testing::SteppedClock> clock = std::make_shared<testing::SteppedClock>();
  fw::headless::TestDriver driver;
};

// Runs the watchdog on the test's thread; its 12 seconds pass at once.
void run_watchdog_now(DesktopProgram& program) {
  // This is a second watchdog run, on its own clock. The thread started by the setup hook stays
  // asleep on the stepped clock meanwhile and cannot add requests.
  platform::audio::fake::FakeClock instant;
  shell::run_splash_watchdog(program.app(), instant);
  program.settle();
}

// ------------------------------------------------------------------------------------- setup hook

TEST(SetupHookTest, OpensTheSplashBuildsTheIdleTrayIconAndStoresTheConverterPath) {
  ::testing::internal::CaptureStdout();
  // Constructed while stdout is captured, because the setup hook prints the converter path during
  // the start.
  DesktopProgram program;
  const std::string printed = ::testing::internal::GetCapturedStdout();

  const auto expected_path = shell::bundled_ffmpeg_path(program.app().resource_dir());
  EXPECT_EQ(expected_path.filename(), "ffmpeg");
  EXPECT_EQ(expected_path.parent_path().filename(), "resources");
  // Nothing is installed beside the test binary: the path is stored all the same.
  EXPECT_THAT(printed, ::testing::HasSubstr("[FFmpeg] Bundled path: " + expected_path.string() +
                                            " (exists: false)\n"));
  EXPECT_EQ(recording::resource_ffmpeg_path(), expected_path);

  auto splash = program.recorder().window("splashscreen");
  ASSERT_TRUE(splash);
  const auto& c = splash->config;
  EXPECT_EQ(c.url, "/splashscreen.html");
  EXPECT_EQ(c.title, "Quellary");
  EXPECT_EQ(std::pair(c.width, c.height), std::pair(440.0, 280.0));
  EXPECT_FALSE(c.resizable);
  EXPECT_FALSE(c.decorations);
  EXPECT_TRUE(c.transparent);
  EXPECT_FALSE(c.shadow);
  EXPECT_TRUE(c.center);
  EXPECT_FALSE(c.maximized);
  EXPECT_FALSE(c.always_on_top);
  EXPECT_TRUE(splash->visible);
  EXPECT_TRUE(splash->focused);
  // The main window already exists at this point, but it stays hidden until the hand-over.
  EXPECT_FALSE(program.recorder().window("main")->visible);

  auto tray = program.recorder().tray_icon(shell::kTrayIconId);
  ASSERT_TRUE(tray);
  ASSERT_EQ(tray->images.size(), 1u);
  // The idle picture equals frame 0. In the animation tests an idle entry and a frame 0 entry
  // therefore look alike, and the length of the list has to tell them apart.
  EXPECT_EQ(tray->images[0], decoded(shell::tray_animation_frame(0)));
  EXPECT_EQ(tray->images[0].width, 32u);
}

TEST(SetupHookTest, TheWatchdogThreadSleepsTwelveSecondsOnTheDesktopClockThenShowsTheMainWindow) {
  DesktopProgram program;
  // The watchdog runs on its own thread, so wait until it has reached its sleep before reading the
  // list or stepping the clock.
  ASSERT_TRUE(program.clock->wait_for_sleeps(1));
  EXPECT_THAT(program.clock->sleeps(), ElementsAre(std::chrono::seconds(12)));
  EXPECT_FALSE(program.recorder().window("main")->visible);

  program.clock->step();
  // The thread's requests arrive on the GUI thread some time after its sleep ends.
  for (int i = 0; i < 600 && !program.recorder().window("main")->visible; ++i) {
    // At most 600 rounds of 10 ms, about 6 seconds: if the window is never shown, the checks below
    // fail instead of the test hanging.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The loop stops as soon as the window is visible, when the focus request may still be queued
  // behind the show.
  program.settle();
  EXPECT_FALSE(program.recorder().window("splashscreen")->open);
  EXPECT_THAT(program.requests_of("main"), ElementsAre(WindowRequest::show, WindowRequest::set_focus));
}

// ------------------------------------------------------------------------------------- hand-over

TEST(SplashHandOverTest, TheCommandClosesTheSplashAndMaximisesShowsAndFocusesMain) {
  DesktopProgram program;
  auto reply = program.invoke("close_splashscreen");
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(reply.value, Json());
  program.settle();
  EXPECT_FALSE(program.recorder().window("splashscreen")->open);
  // The order matters: the window is maximised while still hidden, so it first appears at its full
  // size.
  EXPECT_THAT(program.requests_of("main"),
              ElementsAre(WindowRequest::maximize, WindowRequest::show, WindowRequest::set_focus));
  auto main = program.recorder().window("main");
  EXPECT_TRUE(main->visible && main->maximized && main->focused);

  // The watchdog wakes later and finds nothing to do.
  run_watchdog_now(program);
  // Still the three requests of the command; a watchdog that had acted on the closed splash would
  // have made it five.
  EXPECT_EQ(program.requests_of("main").size(), 3u);
}

TEST(SplashHandOverTest, WithoutTheCommandTheWatchdogShowsAndFocusesMainWithoutMaximising) {
  DesktopProgram program;
  run_watchdog_now(program);
  EXPECT_FALSE(program.recorder().window("splashscreen")->open);
  EXPECT_THAT(program.requests_of("splashscreen"), ElementsAre(WindowRequest::close));
  EXPECT_THAT(program.requests_of("main"), ElementsAre(WindowRequest::show, WindowRequest::set_focus));
  EXPECT_TRUE(program.recorder().window("main")->visible);

  // A late command still maximises, shows and focuses.
  ASSERT_TRUE(program.invoke("close_splashscreen").ok);
  program.settle();
  // The first two entries come from the watchdog and the last three from the command, which does
  // not skip its work because main is already visible.
  EXPECT_THAT(program.requests_of("main"),
              ElementsAre(WindowRequest::show, WindowRequest::set_focus, WindowRequest::maximize,
                          WindowRequest::show, WindowRequest::set_focus));
}

TEST(SplashHandOverTest, ASplashClosedOrHiddenByOtherMeansLeavesMainHidden) {
  // The watchdog shows main only if it finds the splash still open and visible. Both ways of
  // losing the splash are tried, each on a new program, since window state and recorded requests
  // would carry over.
  for (const auto how : {WindowRequest::close, WindowRequest::hide}) {
    SCOPED_TRACE(std::string(fw::window_request_name(how)));
    DesktopProgram program;
    program.app().get_window("splashscreen")->request(how);
    run_watchdog_now(program);
    EXPECT_TRUE(program.requests_of("main").empty());
    EXPECT_FALSE(program.recorder().window("main")->visible);
    // The only entry is the test's own request: the watchdog did not close the splash on top of
    // it.
    EXPECT_THAT(program.requests_of("splashscreen"), ElementsAre(how));
  }
}

TEST(SplashHandOverTest, ARepeatedCommandMaximisesShowsAndFocusesAgain) {
  DesktopProgram program;
  ASSERT_TRUE(program.invoke("close_splashscreen").ok);
  auto again = program.invoke("close_splashscreen");
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(again.value, Json());
  program.settle();
  // The second command finds no open splash and sends it no further close, yet main gets its three
  // requests again, six in all.
  EXPECT_THAT(program.requests_of("splashscreen"), ElementsAre(WindowRequest::close));
  EXPECT_THAT(program.requests_of("main"),
              ElementsAre(WindowRequest::maximize, WindowRequest::show, WindowRequest::set_focus,
                          WindowRequest::maximize, WindowRequest::show, WindowRequest::set_focus));
}

// A missing main window is no error for the command: it replies null as usual and its work on the
// splash is still done.
TEST(SplashHandOverTest, WithoutAMainWindowOnlyTheSplashIsClosed) {
  DesktopProgram program(/*with_main_window=*/false);
  auto reply = program.invoke("close_splashscreen");
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(reply.value, Json());
  program.settle();
  EXPECT_FALSE(program.recorder().window("splashscreen")->open);
  EXPECT_TRUE(program.requests_of("main").empty());
}

// ------------------------------------------------------------------------------------- tray animation

class TrayAnimationTest : public ::testing::Test {
 protected:
  // Settles first, so that images the animation thread has already posted are in the list. Without
  // a tray icon the list is empty.
  std::vector<fw::RgbaImage> images() {
    program.settle();
    auto tray = program.recorder().tray_icon(shell::kTrayIconId);
    return tray ? tray->images : std::vector<fw::RgbaImage>{};
  }
  // Goes through the lock because the animation thread clears this flag when it ends. Each call
  // locks anew, which leaves the thread room to get in between two polls.
  bool thread_alive() { return program.app().state<shell::TrayAnimState>()->flags->lock()->thread_alive; }
  // Waits, within a generous bound, for the animation thread to have ended.
  bool ended() {
    for (int i = 0; i < 6000 && thread_alive(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !thread_alive();
  }
  // The tray animation's sleeps come after the watchdog's single one.
  bool frames_shown(std::size_t n) { return program.clock->wait_for_sleeps(1 + n); }
  // Call it once frames_shown has confirmed the current turn, so that the step meets a thread that
  // is already asleep.
  void next_turn() { program.clock->step(); }

  // A negative number stands for the idle image, any other for that frame: {-1, 0, 1, -1} is idle,
  // frame 0, frame 1, idle.
  std::vector<fw::RgbaImage> expected(std::initializer_list<int> frames) {
    std::vector<fw::RgbaImage> out;
    for (int f : frames)
      out.push_back(f < 0 ? decoded(shell::idle_tray_image()) : decoded(shell::tray_animation_frame(f)));
    return out;
  }

  void SetUp() override {
    // Let the watchdog's sleep go first, so that each later step is one animation turn.
    ASSERT_TRUE(program.clock->wait_for_sleeps(1));
    // Closing the splash before the step means the woken watchdog finds nothing to do and adds no
    // requests of its own.
    ASSERT_TRUE(program.invoke("close_splashscreen").ok);
    program.clock->step();
  }

  DesktopProgram program;
};

TEST_F(TrayAnimationTest, FramesFollowEachTurnAndAStopShowsTheIdleImageAndEndsTheThread) {
  ASSERT_TRUE(program.invoke("start_tray_animation").ok);
  // The thread sets an image and then sleeps, so turn n is reached when its n-th sleep begins. The
  // fifth sleep is not let go here, which holds the list at frames 0 to 4 for the comparison.
  for (int turn = 1; turn <= 5; ++turn) {
    ASSERT_TRUE(frames_shown(turn));
    if (turn < 5) next_turn();
  }
  EXPECT_EQ(images(), expected({-1, 0, 1, 2, 3, 4}));
  auto stop = program.invoke("stop_tray_animation");
  ASSERT_TRUE(stop.ok);
  EXPECT_EQ(stop.value, Json());
  // The stop only changes the flags. The thread is still in its fifth sleep and acts on them when
  // it wakes: it puts the idle image back and ends.
  next_turn();
  ASSERT_TRUE(ended());
  EXPECT_EQ(images(), expected({-1, 0, 1, 2, 3, 4, -1}));
  const auto sleeps = program.clock->sleeps();
  // One sleep of the watchdog and five of the animation; after the stop the thread ends without
  // sleeping again.
  EXPECT_EQ(sleeps.size(), 6u);
  EXPECT_EQ(sleeps.back(), std::chrono::milliseconds(100));
}

TEST_F(TrayAnimationTest, AfterTheLastFrameComesTheFirstAgain) {
  ASSERT_TRUE(program.invoke("start_tray_animation").ok);
  for (std::size_t turn = 1; turn <= shell::kTrayFrameCount; ++turn) {
    ASSERT_TRUE(frames_shown(turn));
    next_turn();
  }
  ASSERT_TRUE(frames_shown(shell::kTrayFrameCount + 1));
  auto shown = images();
  // The idle image, one full round and the first frame again: with 24 frames that makes 26
  // entries.
  ASSERT_EQ(shown.size(), shell::kTrayFrameCount + 2);
  EXPECT_EQ(shown.back(), decoded(shell::tray_animation_frame(0)));
  // The idle image takes index 0, so frame k of the first round is at index k + 1 and the last
  // one, 23, is at index 24.
  EXPECT_EQ(shown[shell::kTrayFrameCount], decoded(shell::tray_animation_frame(23)));
  ASSERT_TRUE(program.invoke("stop_tray_animation").ok);
  next_turn();
  EXPECT_TRUE(ended());
}

TEST_F(TrayAnimationTest, ASecondStartAndAStopWithoutStartChangeNothing) {
  ASSERT_TRUE(program.invoke("stop_tray_animation").ok);
  EXPECT_FALSE(thread_alive());
  // Just the image from the setup hook: a stop with no animation running does not set the idle
  // image a second time.
  EXPECT_EQ(images(), expected({-1}));

  ASSERT_TRUE(program.invoke("start_tray_animation").ok);
  // A second thread would add sleeps and repeat frames; the list at the end shows each frame once.
  ASSERT_TRUE(program.invoke("start_tray_animation").ok);
  ASSERT_TRUE(frames_shown(1));
  next_turn();
  ASSERT_TRUE(frames_shown(2));
  ASSERT_TRUE(program.invoke("stop_tray_animation").ok);
  next_turn();
  ASSERT_TRUE(ended());
  EXPECT_EQ(images(), expected({-1, 0, 1, -1}));
}

TEST_F(TrayAnimationTest, AStopThenAStartBeforeTheThreadsNextTurnKeepsExactlyOneAnimation) {
  ASSERT_TRUE(program.invoke("start_tray_animation").ok);
  ASSERT_TRUE(frames_shown(1));
  ASSERT_TRUE(program.invoke("stop_tray_animation").ok);
  ASSERT_TRUE(program.invoke("start_tray_animation").ok);  // the thread is still asleep
  next_turn();
  ASSERT_TRUE(frames_shown(2));
  next_turn();
  ASSERT_TRUE(frames_shown(3));
  // The start withdrew the stop before the thread woke to see it. So no idle image lies between
  // frames 0 and 1, and the count goes on instead of beginning again at 0.
  EXPECT_EQ(images(), expected({-1, 0, 1, 2}));

  ASSERT_TRUE(program.invoke("stop_tray_animation").ok);
  next_turn();
  ASSERT_TRUE(ended());
  EXPECT_EQ(images(), expected({-1, 0, 1, 2, -1}));
  EXPECT_EQ(program.clock->sleeps().size(), 4u);  // the watchdog's and three turns of one thread

  // A fresh animation after that begins with the first frame.
  ASSERT_TRUE(program.invoke("start_tray_animation").ok);
  // The first thread slept three times, so the new thread's first sleep is the animation's fourth
  // and the clock's fifth.
  ASSERT_TRUE(frames_shown(4));
  EXPECT_EQ(images().back(), decoded(shell::tray_animation_frame(0)));
}

TEST(TrayAnimationWithoutIconTest, TheCommandsSucceedAndTheThreadStillEnds) {
  fw::headless::TestDriver driver;
  auto clock = std::make_shared<testing::SteppedClock>();
  // A plain builder leaves out the shell's setup hook, so there is no tray icon and no watchdog.
  // The state the animation needs must therefore be registered by hand, and the first sleep on the
  // clock is the animation's own.
  fw::Builder builder(driver.backend_factory());
  builder.manage<shell::TrayAnimState>(shell::TrayAnimState{});
  builder.manage<shell::DesktopClock>(shell::DesktopClock{clock});
  ASSERT_TRUE(driver.start(std::move(builder), manifest::build_app_manifest(fw::AssetTable{})));
  const auto& app = driver.app();
  auto* state = app.state<shell::TrayAnimState>();
  EXPECT_FALSE(app.tray_by_id(shell::kTrayIconId));

  shell::start_tray_animation(app, *state);
  ASSERT_TRUE(clock->wait_for_sleeps(1));
  shell::stop_tray_animation(*state);
  clock->step();
  bool alive = true;
  // The condition stores each reading in alive, so the check after the loop judges the last value
  // seen, whether the thread ended or the rounds ran out.
  for (int i = 0; i < 6000 && (alive = state->flags->lock()->thread_alive); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(alive);
  // If the check above failed, a thread may still be asleep; this lets it go before the test
  // returns.
  clock->release_all();
}

// ------------------------------------------------------------------------------------- second start

TEST(SecondInstanceTest, FocusesMainAndPassesOnOnlyTheFirstLinkOfTheScheme) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> emitted;
  };
  const std::vector<Case> cases = {
      {{"/usr/bin/quellary"}, std::nullopt},
      {{"/usr/bin/quellary", "quellary://auth?session_token=abc&next=%2Fhome"},
       "quellary://auth?session_token=abc&next=%2Fhome"},
      {{"/usr/bin/quellary", "--flag", "quellary://first", "quellary://second"}, "quellary://first"},
      {{"/usr/bin/quellary", "Quellary://auth", "open quellary://auth", "QUELLARY://x"}, std::nullopt},
      {{"/usr/bin/quellary", "quellary://"}, "quellary://"},
      {{"/usr/bin/quellary", "quellary://auth?a=1|b=2"}, "quellary://auth?a=1|b=2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    DesktopProgram program;
    shell::handle_second_instance(program.app(), c.args, "/somewhere");
    program.settle();
    // The focus request is made in each case, with or without a link.
    EXPECT_THAT(program.requests_of("main"), ElementsAre(WindowRequest::set_focus));
    // Still behind the splash: the focus request alone does not show it.
    EXPECT_FALSE(program.recorder().window("main")->visible);
    std::vector<Json> payloads;
    for (const auto& e : program.recorder().events()) {
      if (e.event == "single-instance-deep-link") payloads.push_back(e.payload);
    }
    if (c.emitted) {
      // Once per window: the event goes to every window.
      ASSERT_FALSE(payloads.empty());
      for (const auto& p : payloads) EXPECT_EQ(p, Json(*c.emitted));
      EXPECT_EQ(payloads.size(), program.app().window_labels().size());
    } else {
      EXPECT_TRUE(payloads.empty());
    }
  }
}

TEST(SecondInstanceTest, WithoutAMainWindowTheLinkIsStillPassedOn) {
  DesktopProgram program(/*with_main_window=*/false);
  shell::handle_second_instance(program.app(), {"quellary", "quellary://auth"}, "");
  program.settle();
  EXPECT_TRUE(program.requests_of("main").empty());
  // With no main window the splash is the one left to receive the event. The assertion also guards
  // the access to element 0 below.
  ASSERT_FALSE(program.recorder().events().empty());
  EXPECT_EQ(program.recorder().events()[0].payload, Json("quellary://auth"));
}

}  // namespace
}  // namespace quellary
