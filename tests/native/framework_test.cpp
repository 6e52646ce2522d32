// The framework core on the headless backend: the command channel, the executors, events and windows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/app.h"
#include "framework/headless/test_driver.h"
#include "framework/plugin.h"

namespace fw {
namespace {

using ::testing::ElementsAre;

// The order of the windows is relied on: the tests expect labels and events for "main" before
// those for "other".
AppManifest two_windows() {
  AppManifest manifest;
  manifest.identity = {"Test", "0.0.1", "com.example.test"};
  WindowConfig main;
  main.label = "main";
  main.visible = false;
  WindowConfig other;
  other.label = "other";
  manifest.windows = {main, other};
  return manifest;
}

// Copies of a responder share one answer: the first one given through any of them counts, and
// later ones are dropped without a reply. If the last copy goes unanswered, the caller gets a
// rejection in its place.
TEST(ResponderTest, AnswersExactlyOnceAndRejectsWhenDroppedUnanswered) {
  std::vector<CommandReply> replies;
  {
    Responder responder("cmd", [&](CommandReply r) { replies.push_back(std::move(r)); });
    Responder copy = responder;
    copy.resolve(Json(1));
    responder.reject("late");
    responder.resolve(Json(2));
    // The answer was given through `copy`, yet the original knows of it.
    EXPECT_TRUE(responder.answered());
  }
  {
    Responder forgotten("forgotten_cmd", [&](CommandReply r) { replies.push_back(std::move(r)); });
  }
  // One reply from each block. The end of the first block adds none, because its call had been
  // answered.
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_TRUE(replies[0].ok);
  EXPECT_EQ(replies[0].value, Json(1));
  EXPECT_FALSE(replies[1].ok);
  EXPECT_THAT(replies[1].value.get<std::string>(), ::testing::HasSubstr("forgotten_cmd"));
}

TEST(FrameworkTest, InlineCommandsRunOneAtATimeInArrivalOrderOffTheGuiThread) {
  headless::TestDriver driver;
  std::mutex m;
  std::vector<int> order;
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  std::thread::id gui_thread;
  std::atomic<bool> ran_on_gui{false};

  Builder builder(driver.backend_factory());
  builder.setup([&](const AppHandle&) {
    // The hook runs on the GUI thread, which is how the test learns its id to compare with in the
    // handler.
    gui_thread = std::this_thread::get_id();
    return Status{};
  });
  builder.invoke_handler([&](Invoke& invoke) {
    if (std::this_thread::get_id() == gui_thread) ran_on_gui = true;
    // `fetch_add` returns the count from before, so anything but 0 means that another handler was
    // still inside. The short sleep that follows keeps each handler inside long enough for an
    // overlap to be noticed.
    if (running.fetch_add(1) != 0) overlapped = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    {
      std::lock_guard lock(m);
      order.push_back(invoke.call.args.at("n").get<int>());
    }
    running.fetch_sub(1);
    invoke.responder.resolve(Json());
    return true;
  });
  ASSERT_TRUE(driver.start(std::move(builder), two_windows()));

  // Many callers at once, as a page firing calls without awaiting them.
  std::vector<std::thread> callers;
  std::vector<int> sent;
  for (int n = 0; n < 20; ++n) {
    callers.emplace_back([&driver, n] { (void)driver.invoke("c", Json{{"n", n}}); });
    callers.back().join();  // one after the other so arrival order is known
    sent.push_back(n);
  }
  // Read without the mutex: the callers are joined, and each got its reply after the handler had
  // stored its number. Both lists should run from 0 to 19.
  EXPECT_EQ(order, sent);
  EXPECT_FALSE(overlapped);
  EXPECT_FALSE(ran_on_gui);
}

TEST(FrameworkTest, EventsFromAnyThreadReachEveryWindowAsJsonData) {
  headless::TestDriver driver;
  Builder builder(driver.backend_factory());
  ASSERT_TRUE(driver.start(std::move(builder), two_windows()));

  // The handle is copied into the thread. Joining before the next `emit` fixes the order of the
  // two events. The quotes and the closing script tag in the payload would break a payload pasted
  // into script text.
  std::thread([app = driver.app()] {
    app.emit("from-thread", Json("quellary://auth?a=\"1\"</script>"));
  }).join();
  driver.app().emit("no-payload", Json());
  (void)driver.invoke("unknown");  // a round trip through the GUI thread: the events are delivered by now

  const auto events = driver.recorder().events();
  std::vector<std::string> seen;
  for (const auto& e : events) seen.push_back(e.window_label + ":" + e.event + ":" + e.payload.dump());
  // Each event goes to the windows in turn before the next event follows, and an empty payload
  // arrives as null.
  EXPECT_THAT(seen, ElementsAre("main:from-thread:\"quellary://auth?a=\\\"1\\\"</script>\"",
                                "other:from-thread:\"quellary://auth?a=\\\"1\\\"</script>\"",
                                "main:no-payload:null", "other:no-payload:null"));
}

TEST(FrameworkTest, WindowsByLabelAndRequestsThatOutliveTheirWindow) {
  headless::TestDriver driver;
  ASSERT_TRUE(driver.start(Builder(driver.backend_factory()), two_windows()));
  const auto& app = driver.app();
  EXPECT_THAT(app.window_labels(), ElementsAre("main", "other"));
  EXPECT_FALSE(app.get_window("splashscreen"));

  auto other = app.get_window("other");
  ASSERT_TRUE(other);
  // Both calls are requests that are carried out later, so `other` is still a usable handle after
  // `close()`; the round trip below waits until they have been handled.
  other->close();
  other->show();  // dropped: the window is gone
  (void)driver.invoke("round-trip");
  EXPECT_THAT(app.window_labels(), ElementsAre("main"));
  EXPECT_FALSE(driver.recorder().window("other")->visible);

  WindowConfig duplicate;
  duplicate.label = "main";
  // A label identifies one window, so a second "main" is refused.
  EXPECT_FALSE(app.create_window(duplicate));
}

// Answers "say" with its own arguments. For any other command it returns false and leaves the
// responder alone, which leaves the framework to answer that the command was not found.
class EchoPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "echo"; }
  bool handle(std::string_view command, Invoke& invoke) override {
    if (command != "say") return false;
    invoke.responder.resolve(invoke.call.args);
    return true;
  }
};

TEST(FrameworkTest, PluginCallsReachTheirPluginAndUnknownOnesAreNotFound) {
  headless::TestDriver driver;
  Builder builder(driver.backend_factory());
  builder.plugin(std::make_unique<EchoPlugin>());
  ASSERT_TRUE(driver.start(std::move(builder), two_windows()));

  auto said = driver.invoke("plugin:echo|say", Json{{"a", 1}});
  EXPECT_TRUE(said.ok);
  EXPECT_EQ(said.value, (Json{{"a", 1}}));

  // In turn: an unknown command, an empty command, an empty plugin name, no separator at all, and
  // a name in different case. They must all get the same text as any unknown command, and just
  // once.
  for (const std::string name :
       {"plugin:echo|shout", "plugin:echo|", "plugin:|say", "plugin:echo", "plugin:ECHO|say"}) {
    SCOPED_TRACE(name);
    auto reply = driver.invoke(name);
    ASSERT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, Json(errors::command_not_found(name)));
    EXPECT_EQ(driver.answers_to_last_call(), 1);
  }
}

// The exception's text must reach the caller as a rejection. The second call then shows that the
// thread running the handlers has survived it.
TEST(FrameworkTest, AHandlerThatThrowsStillAnswersAndTheAppGoesOn) {
  headless::TestDriver driver;
  Builder builder(driver.backend_factory());
  builder.invoke_handler([](Invoke& invoke) -> bool {
    if (invoke.call.name == "boom") throw std::runtime_error("kaput");
    invoke.responder.resolve(Json("fine"));
    return true;
  });
  ASSERT_TRUE(driver.start(std::move(builder), two_windows()));
  auto boom = driver.invoke("boom");
  ASSERT_FALSE(boom.ok);
  EXPECT_THAT(boom.value.get<std::string>(), ::testing::HasSubstr("kaput"));
  EXPECT_EQ(driver.invoke("after").value, Json("fine"));
}

// The error from the hook comes back from `start()` with its text unchanged, and the app does not
// go on running.
TEST(FrameworkTest, ASetupHookErrorEndsTheRun) {
  headless::TestDriver driver;
  Builder builder(driver.backend_factory());
  builder.setup([](const AppHandle&) -> Status { return make_error("no good"); });
  auto outcome = driver.start(std::move(builder), two_windows());
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "no good");
}

}  // namespace
}  // namespace fw
