// The GTK backend on a real display, driven through the fw::Backend interface with a host that records what
// reaches it. Fixture pages talk back over the command channel, so each test sees what a page sees.

#include "framework/gtk/gtk_backend.h"

#include <brotli/encode.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "asset-packer/perfect_hash.h"
#include "framework/backend.h"
#include "framework/json.h"

namespace {

namespace fs = std::filesystem;
using fw::Json;

// Each fixture page reports, as soon as it runs, where it is and what ran before it; answers to that first
// call and events come back to the host as calls of their own.
constexpr std::string_view kFixturePage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>fixture</title><script>
const ipc = window.__QUELLARY_IPC__;
ipc.listen('ping', (payload) => { ipc.invoke('pong', { payload }); });
ipc.invoke('ready', { href: location.href, order: window.__order || [] }).then(
  (value) => ipc.invoke('answered', { value }),
  (error) => ipc.invoke('answered', { error, type: typeof error }));
</script></head><body>fixture</body></html>
)HTML";

// Given to the backend as the framework's page scripts: they note the order they ran in, and whether the
// command channel was already there.
const std::vector<std::string> kPageScripts = {
    "(window.__order = window.__order || []).push('first:' + typeof window.__QUELLARY_IPC__);",
    "window.__order.push('second');",
};

// A web build of two pages, packed the way the program embeds its own.
class FixtureAssets {
 public:
  FixtureAssets() {
    add("/index.html", kFixturePage);
    add("/nested/page.html", kFixturePage);
    const std::vector<std::string_view> keys(keys_.begin(), keys_.end());
    hash_ = quellary::asset_packer::build_perfect_hash(keys);
    for (const std::size_t index : hash_.order) {
      entries_.push_back({keys_[index], streams_[index].data(), streams_[index].size()});
    }
  }

  fw::AssetTable table() const {
    return fw::AssetTable({entries_, hash_.displacements, hash_.hash_key}, {}, {});
  }

 private:
  void add(std::string key, std::string_view body) {
    std::vector<std::uint8_t> stream(BrotliEncoderMaxCompressedSize(body.size()));
    std::size_t size = stream.size();
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, body.size(),
                               reinterpret_cast<const std::uint8_t*>(body.data()), &size, stream.data())) {
      throw std::runtime_error("cannot compress " + key);
    }
    stream.resize(size);
    keys_.push_back(std::move(key));
    streams_.push_back(std::move(stream));
  }

  std::vector<std::string> keys_;
  std::vector<std::vector<std::uint8_t>> streams_;
  quellary::asset_packer::PerfectHash hash_;
  std::vector<fw::AssetEntry> entries_;
};

// Page objects cross to the host as structured clones, which do not keep key order: compare as sets of keys.
nlohmann::json unordered(const Json& value) { return nlohmann::json::parse(value.dump()); }

struct SeenCall {
  std::string name;
  Json args;
  std::string label;
  std::string origin;
};

// Records every call and every destroyed window; `react` decides the answer (by default: resolve with null).
class RecordingHost final : public fw::BackendHost {
 public:
  std::function<void(const SeenCall&, const fw::Responder&)> react;
  std::function<void(const std::string&)> on_destroyed;
  std::vector<SeenCall> calls;
  std::vector<std::string> destroyed;

  void on_command(fw::CommandCall call, fw::Responder responder) override {
    calls.push_back({call.name, call.args, call.window_label, call.origin});
    if (react) react(calls.back(), responder);
    if (!responder.answered()) responder.resolve(Json());
  }

  void on_window_destroyed(const std::string& label) override {
    destroyed.push_back(label);
    if (on_destroyed) on_destroyed(label);
  }

  std::vector<SeenCall> named(std::string_view name) const {
    std::vector<SeenCall> found;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(found),
                 [&](const auto& c) { return c.name == name; });
    return found;
  }

  std::set<std::string> labels_of(std::string_view name) const {
    std::set<std::string> labels;
    for (const auto& c : named(name)) labels.insert(c.label);
    return labels;
  }
};

class GtkBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path base = fs::temp_directory_path() / ("quellary-gtk-test-" + std::to_string(::getpid()));
    data_dir_ = base / ::testing::UnitTest::GetInstance()->current_test_info()->name() / "web data";
    fs::remove_all(data_dir_);
    manifest_.assets = assets_.table();
    backend_ = fw::gtk::make_backend();
  }

  void TearDown() override {
    backend_.reset();
    fs::remove_all(data_dir_.parent_path());
  }

  void start() {
    fw::BackendContext context{&manifest_, &host_, kPageScripts, data_dir_};
    auto ready = backend_->init(context);
    ASSERT_TRUE(ready) << ready.error();
  }

  void open(const std::string& label, const std::string& url = "index.html") {
    fw::WindowConfig config;
    config.label = label;
    config.url = url;
    config.title = "fixture " + label;
    config.width = 320;
    config.height = 240;
    auto created = backend_->create_window(config);
    ASSERT_TRUE(created) << created.error();
  }

  // Runs the loop until the test ends it. A page that never calls would hang the test: a guard ends the loop
  // then and fails the test, instead of leaving it to the test runner's time-out.
  void run() {
    bool hung = false;
    struct Guard {
      bool* hung;
      fw::Backend* backend;
    } guard{&hung, backend_.get()};
    const guint id = g_timeout_add_seconds(
        120,
        [](gpointer data) -> gboolean {
          auto* g = static_cast<Guard*>(data);
          *g->hung = true;
          g->backend->quit();
          return G_SOURCE_REMOVE;
        },
        &guard);
    backend_->run_loop();
    if (!hung) g_source_remove(id);
    EXPECT_FALSE(hung) << "the loop did not end by itself; calls seen: " << host_.calls.size();
  }

  // Lets the default main context do whatever it has ready, without blocking.
  static void drain_main_context() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  FixtureAssets assets_;
  fw::AppManifest manifest_;
  RecordingHost host_;
  fs::path data_dir_;
  std::unique_ptr<fw::Backend> backend_;
};

TEST_F(GtkBackendTest, CallsCarryTheirWindowAndTheOriginTheViewShows) {
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_TRUE(fs::is_directory(data_dir_)) << "web storage needs its folder";
  ASSERT_NO_FATAL_FAILURE(open("one"));
  ASSERT_NO_FATAL_FAILURE(open("two", "/nested/page.html"));

  // Answered from threads of their own, as the core's command thread and workers do.
  host_.react = [&](const SeenCall& call, const fw::Responder& responder) {
    if (call.name == "ready") {
      std::thread([responder, label = call.label] { responder.resolve(Json{{"for", label}}); }).join();
    }
    if (host_.named("answered").size() == 2) backend_->quit();
  };
  run();

  const auto ready = host_.named("ready");
  ASSERT_EQ(ready.size(), 2u);
  std::map<std::string, SeenCall> by_label;
  for (const auto& call : ready) by_label.emplace(call.label, call);
  ASSERT_EQ(by_label.size(), 2u);
  EXPECT_EQ(by_label.at("one").args["href"], "app://localhost/index.html");
  EXPECT_EQ(by_label.at("two").args["href"], "app://localhost/nested/page.html");
  for (const auto& call : ready) {
    EXPECT_EQ(call.origin, "app://localhost");
    // The channel's own script runs first, then the framework's page scripts in their order.
    EXPECT_EQ(call.args["order"], Json::array({"first:object", "second"}));
  }
  for (const auto& call : host_.named("answered")) {
    EXPECT_EQ(unordered(call.args), unordered(Json{{"value", {{"for", call.label}}}})) << call.label;
  }
  // Ending the loop closes what is still open, and says so.
  EXPECT_EQ(std::set<std::string>(host_.destroyed.begin(), host_.destroyed.end()),
            (std::set<std::string>{"one", "two"}));
}

TEST_F(GtkBackendTest, RejectionsReachThePageAsTheirPlainText) {
  const std::vector<std::string> texts = {
      "Command ready failed",
      "quotes \" and ' and a </script> and a \\ survive",
      "non-ASCII: é 中文 🎙",
  };
  ASSERT_NO_FATAL_FAILURE(start());
  for (std::size_t i = 0; i < texts.size(); ++i) ASSERT_NO_FATAL_FAILURE(open("w" + std::to_string(i)));

  host_.react = [&](const SeenCall& call, const fw::Responder& responder) {
    if (call.name == "ready") responder.reject(texts.at(std::stoul(call.label.substr(1))));
    if (host_.named("answered").size() == texts.size()) backend_->quit();
  };
  run();

  const auto answered = host_.named("answered");
  ASSERT_EQ(answered.size(), texts.size());
  for (const auto& call : answered) {
    EXPECT_EQ(unordered(call.args),
              unordered(Json{{"error", texts.at(std::stoul(call.label.substr(1)))}, {"type", "string"}}))
        << call.label;
  }
}

TEST_F(GtkBackendTest, EventsReachOnlyTheWindowTheyAreSentTo) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(open("one"));
  ASSERT_NO_FATAL_FAILURE(open("two"));
  const std::string payload_one = R"({"text":"\"</script>\u2028${x}","n":[1,2.5,null]})";

  host_.react = [&](const SeenCall& call, const fw::Responder&) {
    if (call.name == "ready" && host_.named("ready").size() == 2) {
      backend_->deliver_event("one", "ping", payload_one);
      backend_->deliver_event("two", "nobody-listens", "1");
      backend_->deliver_event("gone", "ping", "1");  // no such window: nothing happens
      backend_->deliver_event("two", "ping", "null");
    }
    if (host_.named("pong").size() == 2) backend_->quit();
  };
  run();

  const auto pongs = host_.named("pong");
  ASSERT_EQ(pongs.size(), 2u);
  std::map<std::string, Json> by_label;
  for (const auto& call : pongs) by_label.emplace(call.label, call.args["payload"]);
  ASSERT_EQ(by_label.size(), 2u) << "each window hears its own event once";
  EXPECT_EQ(unordered(by_label.at("one")), unordered(Json::parse(payload_one)));
  EXPECT_EQ(by_label.at("two"), Json());
}

TEST_F(GtkBackendTest, AnAnswerAfterItsWindowIsGoneGoesNowhere) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(open("doomed"));
  ASSERT_NO_FATAL_FAILURE(open("stays"));

  std::optional<fw::Responder> held;
  bool late_answer_dealt_with = false, stays_answered = false;
  auto end_when_done = [&] {
    if (late_answer_dealt_with && stays_answered) backend_->quit();
  };
  host_.react = [&](const SeenCall& call, const fw::Responder& responder) {
    if (call.name == "ready" && call.label == "doomed") {
      held = responder;  // answered only once its window is gone
      backend_->window_request("doomed", fw::WindowRequest::close);
    }
    if (call.name == "answered" && call.label == "stays") {
      stays_answered = true;
      end_when_done();
    }
  };
  host_.on_destroyed = [&](const std::string& label) {
    if (label != "doomed" || !held) return;
    std::thread([answer = std::move(*held)] { answer.resolve(Json("too late")); }).join();
    held.reset();
    // Queued behind the late answer: when this runs, the answer has been dealt with.
    backend_->post([&] {
      late_answer_dealt_with = true;
      end_when_done();
    });
  };
  run();

  ASSERT_FALSE(host_.destroyed.empty());
  EXPECT_EQ(host_.destroyed.front(), "doomed");
  EXPECT_EQ(host_.labels_of("answered"), std::set<std::string>{"stays"});
  // Requests for the window that is gone are dropped, as are its events.
  backend_->window_request("doomed", fw::WindowRequest::show);
  backend_->deliver_event("doomed", "ping", "1");
}

TEST_F(GtkBackendTest, TheLoopEndsWithTheLastWindow) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(open("shown"));
  fw::WindowConfig hidden;
  hidden.label = "hidden";
  hidden.url = "index.html";
  hidden.visible = false;  // never on screen: closing it must still work
  ASSERT_TRUE(backend_->create_window(hidden));
  EXPECT_FALSE(backend_->create_window(hidden)) << "a label names one window";

  host_.react = [&](const SeenCall& call, const fw::Responder&) {
    if (call.name == "ready") backend_->window_request(call.label, fw::WindowRequest::close);
  };
  run();
  EXPECT_EQ(std::set<std::string>(host_.destroyed.begin(), host_.destroyed.end()),
            (std::set<std::string>{"shown", "hidden"}));
  EXPECT_EQ(host_.destroyed.size(), 2u) << "each window is reported once";

  // After the loop, posting is harmless and nothing posted runs any more.
  bool ran = false;
  backend_->post([&] { ran = true; });
  drain_main_context();
  EXPECT_FALSE(ran);
}

TEST_F(GtkBackendTest, PostedTasksRunInPostingOrderAndAThrowingOneStopsNothing) {
  constexpr int kThreads = 4;
  constexpr int kTasksEach = 200;
  std::vector<std::pair<int, int>> ran;  // (thread, index); touched on the GUI thread only
  std::vector<std::thread> posters;

  backend_->post([&] { ran.emplace_back(-1, 0); });  // before the backend is even set up
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(open("main"));

  backend_->post([&] {
    for (int t = 0; t < kThreads; ++t) {
      posters.emplace_back([&, t] {
        for (int i = 0; i < kTasksEach; ++i) {
          if (t == 0 && i == kTasksEach / 2)
            backend_->post([] { throw std::runtime_error("expected by the test"); });
          backend_->post([&, t, i] {
            ran.emplace_back(t, i);
            if (ran.size() == 1 + kThreads * kTasksEach) backend_->quit();
          });
        }
      });
    }
  });
  run();
  for (auto& poster : posters) poster.join();

  ASSERT_EQ(ran.size(), 1u + kThreads * kTasksEach);
  EXPECT_EQ(ran.front(), std::make_pair(-1, 0));
  std::vector<int> next(kThreads, 0);
  for (std::size_t k = 1; k < ran.size(); ++k) {
    const auto [t, i] = ran[k];
    EXPECT_EQ(i, next[t]) << "thread " << t << " out of order";
    next[t] = i + 1;
  }
}

}  // namespace
