// The GTK backend on a real display, driven through the fw::Backend interface with a host that records what
// reaches it. Fixture pages talk back over the command channel, so each test sees what a page sees.

#include "framework/gtk/gtk_backend.h"

#include <brotli/encode.h>
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
#include "framework/gtk/window_frame.h"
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

// An undecorated window's page: a title bar to drag it by, with a button in it that must stay a button. It
// reports presses and new sizes, and says it is ready once it is laid out.
constexpr std::string_view kFramePage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>frame</title><style>
html, body { margin: 0; height: 100%; }
#bar { position: fixed; top: 0; left: 0; right: 0; height: 40px; background: #ccc; }
#title { position: absolute; left: 10px; top: 10px; width: 100px; height: 20px; }
#close { position: absolute; left: 200px; top: 5px; width: 60px; height: 30px; border: 0; padding: 0; }
#icon { display: block; width: 100%; height: 100%; }
</style><script>
const ipc = window.__QUELLARY_IPC__;
ipc.listen('window://resized', (size) => { ipc.invoke('resized', size); });
document.addEventListener('mousedown', (event) => { ipc.invoke('pressed', { id: event.target.id }); });
window.addEventListener('load', () => { ipc.invoke('ready', { href: location.href }); });
// What any other frame could send on the drag area's channel: requests without the page key.
ipc.listen('forge', () => {
  const channel = window.webkit.messageHandlers.quellaryFrame;
  for (const request of ['move', { request: 'move' }, { request: 'move', pageKey: 'guess' }]) {
    channel.postMessage(request);
  }
  ipc.invoke('forged', {});
});
</script></head><body>
<div id="bar" data-drag-region="drag"><span id="title">Quellary</span>
<button id="close" data-drag-region="no-drag"><span id="icon"></span></button></div>
</body></html>
)HTML";

// Sends every byte value beside a call, and reports what came back for it and for a call answered with a
// file: raw bytes both ways.
constexpr std::string_view kBytesPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>bytes</title><script>
const ipc = window.__QUELLARY_IPC__;
const all = new Uint8Array(1 + 256 * 3);
for (let i = 0; i < all.length; i++) all[i] = (i - 1) & 255;
const seen = (value) => ({ buffer: value instanceof ArrayBuffer,
                           bytes: value instanceof ArrayBuffer ? Array.from(new Uint8Array(value)) : null });
(async () => {
  const report = {};
  for (const [name, call] of [['bytes', () => ipc.invoke('bytes', {}, { body: all.subarray(1) })],
                              ['file', () => ipc.invoke('file', {})]]) {
    try {
      report[name] = seen(await call());
    } catch (error) {
      report[name] = { error };
    }
  }
  ipc.invoke('got', report);
})();
</script></head><body>bytes</body></html>
)HTML";

// Asks the host which files to try, fetches them through the asset scheme and the media endpoint, and
// reports what each answer was.
constexpr std::string_view kFilesPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>files</title><script>
const ipc = window.__QUELLARY_IPC__;
const probe = async (address, range) => {
  try {
    const r = await fetch(address, { cache: 'no-store', headers: range ? { Range: range } : {} });
    return { status: r.status, body: await r.text(), range: r.headers.get('content-range') };
  } catch (reason) {
    return { failed: String(reason) };
  }
};
const asset = (file) => 'asset://localhost/' + encodeURIComponent(file);
ipc.invoke('where', {}).then(async ({ inside, outside }) => {
  const base = ipc.localFileBase;
  ipc.invoke('fetched', {
    base: base === undefined ? null : base,
    whole: await probe(asset(inside)),
    part: await probe(asset(inside), 'bytes=2-4'),
    outside: await probe(asset(outside)),
    media: base === undefined ? null : await probe(base + encodeURIComponent(inside), 'bytes=7-'),
  });
});
</script></head><body>files</body></html>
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
    add("/frame.html", kFramePage);
    add("/bytes.html", kBytesPage);
    add("/files.html", kFilesPage);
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
  std::shared_ptr<const fw::CallBody> body;
};

// Records every call and every destroyed window; `react` decides the answer (by default: resolve with null).
class RecordingHost final : public fw::BackendHost {
 public:
  std::function<void(const SeenCall&, const fw::Responder&)> react;
  std::function<void(const std::string&)> on_destroyed;
  // Calls of these names are answered later by what `react` started.
  std::set<std::string> answered_later;
  std::vector<SeenCall> calls;
  std::vector<std::string> destroyed;

  void on_command(fw::CommandCall call, fw::Responder responder) override {
    calls.push_back({call.name, call.args, call.window_label, call.origin, call.body});
    if (react) react(calls.back(), responder);
    if (!responder.answered() && !answered_later.contains(call.name)) responder.resolve(Json());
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
    backend_ = make_backend();
  }

  static std::unique_ptr<fw::Backend> make_backend() {
    return fw::gtk::make_backend({.page_extension_dir = QUELLARY_PAGE_EXTENSION_DIR});
  }

  void TearDown() override {
    fw::gtk::record_frame_gestures({});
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

  void open_undecorated(const std::string& label) {
    fw::WindowConfig config;
    config.label = label;
    config.url = "frame.html";
    config.title = "fixture " + label;
    config.width = 320;
    config.height = 240;
    config.decorations = false;
    auto created = backend_->create_window(config);
    ASSERT_TRUE(created) << created.error();
  }

  // The toolkit's window of a label, found the way a user sees it: by its title.
  static GtkWindow* toplevel(const std::string& label) {
    const std::string title = "fixture " + label;
    GList* all = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* item = all; item; item = item->next) {
      GtkWindow* window = GTK_WINDOW(item->data);
      if (const char* t = gtk_window_get_title(window); t && title == t) found = window;
    }
    g_list_free(all);
    return found;
  }

  // A press or release of the primary button on the page of `label`, at a point of its view, as the display
  // would deliver it.
  static void click_event(const std::string& label, GdkEventType type, double x, double y, guint32 time) {
    GtkWindow* window = toplevel(label);
    ASSERT_NE(window, nullptr) << label;
    GtkWidget* view = gtk_bin_get_child(GTK_BIN(window));
    ASSERT_NE(view, nullptr);
    GdkWindow* surface = gtk_widget_get_window(view);
    ASSERT_NE(surface, nullptr) << "the view is on screen";
    std::unique_ptr<GdkEvent, decltype(&gdk_event_free)> event(gdk_event_new(type), &gdk_event_free);
    event->button.window = GDK_WINDOW(g_object_ref(surface));
    event->button.send_event = TRUE;
    event->button.time = time;
    event->button.x = x;
    event->button.y = y;
    gint origin_x = 0, origin_y = 0;
    gdk_window_get_origin(surface, &origin_x, &origin_y);
    event->button.x_root = origin_x + x;
    event->button.y_root = origin_y + y;
    event->button.button = GDK_BUTTON_PRIMARY;
    event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
    gdk_event_set_device(event.get(),
                         gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(view))));
    gtk_widget_event(view, event.get());
  }

  // The root coordinates a point of the view of `label` has.
  static std::pair<int, int> root_of(const std::string& label, int x, int y) {
    GtkWidget* view = gtk_bin_get_child(GTK_BIN(toplevel(label)));
    gint origin_x = 0, origin_y = 0;
    gdk_window_get_origin(gtk_widget_get_window(view), &origin_x, &origin_y);
    return {origin_x + x, origin_y + y};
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

TEST_F(GtkBackendTest, RawBytesCrossTheChannelBothWaysUnchanged) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(open("bytes", "bytes.html"));
  std::string every;
  for (int round = 0; round < 3; ++round) {
    for (int b = 0; b < 256; ++b) every.push_back(static_cast<char>(b));
  }
  const std::string answer = std::string("\0\xff\x80 answer", 10);
  const fs::path file = data_dir_.parent_path() / "answer.bin";
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << every.substr(0, 600);

  std::string received = "nothing";
  host_.answered_later = {"bytes"};
  host_.react = [&](const SeenCall& call, const fw::Responder& responder) {
    if (call.name == "bytes") {
      // As a command takes a body: off the GUI thread, while the loop goes on.
      std::thread([responder, answer, body = call.body, &received] {
        auto bytes = body ? body->read_all() : fw::Result<std::string>(fw::make_error("no body"));
        received = bytes ? *bytes : "failed: " + bytes.error();
        responder.resolve_bytes(answer);
      }).detach();
    }
    if (call.name == "file") {
      // The first 500 bytes of the file, which it still has when the page reads it.
      responder.resolve_file(
          fw::FileBytes{quellary::platform::UniqueFd(::open(file.c_str(), O_RDONLY | O_CLOEXEC)), 500,
                        "Failed to read the answer"});
    }
    if (call.name == "got") backend_->quit();
  };
  run();

  const auto sent = host_.named("bytes");
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_TRUE(sent[0].body) << "the body arrives beside the arguments";
  EXPECT_EQ(received, every) << "only the view's own bytes, each as it was";
  EXPECT_EQ(sent[0].args, Json::object());
  const auto got = host_.named("got");
  ASSERT_EQ(got.size(), 1u);
  auto as_array = [](std::string_view bytes) {
    Json array = Json::array();
    for (const char c : bytes) array.push_back(static_cast<unsigned char>(c));
    return array;
  };
  EXPECT_EQ(unordered(got[0].args),
            unordered(Json{
                {"bytes", {{"buffer", true}, {"bytes", as_array(answer)}}},
                {"file", {{"buffer", true}, {"bytes", as_array(std::string_view(every).substr(0, 500))}}}}));
}

TEST_F(GtkBackendTest, PagesLoadLocalFilesOfTheAssetScopeOnly) {
  const fs::path files = data_dir_.parent_path() / "files";
  fs::create_directories(files / "inside");
  std::ofstream(files / "inside" / "take.txt") << "0123456789";
  std::ofstream(files / "outside.txt") << "secret";
  auto run_with = [&](bool protocol_on) {
    manifest_.security.asset_protocol = protocol_on;
    manifest_.security.asset_protocol_scope.allowed = {(files / "inside" / "**").string()};
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(open("files", "files.html"));
    host_.react = [&](const SeenCall& call, const fw::Responder& responder) {
      if (call.name == "where") {
        responder.resolve(Json{{"inside", (files / "inside" / "take.txt").string()},
                               {"outside", (files / "outside.txt").string()}});
      }
      if (call.name == "fetched") backend_->quit();
    };
    run();
  };

  ASSERT_NO_FATAL_FAILURE(run_with(true));
  auto fetched = host_.named("fetched");
  ASSERT_EQ(fetched.size(), 1u);
  const Json& on = fetched[0].args;
  ASSERT_TRUE(on["base"].is_string()) << on.dump();
  EXPECT_TRUE(on["base"].get<std::string>().starts_with("http://127.0.0.1:")) << on["base"];
  EXPECT_EQ(unordered(on["whole"]),
            unordered(Json{{"status", 200}, {"body", "0123456789"}, {"range", nullptr}}));
  EXPECT_EQ(unordered(on["part"]),
            unordered(Json{{"status", 206}, {"body", "234"}, {"range", "bytes 2-4/10"}}));
  EXPECT_EQ(on["outside"]["status"], 403) << on["outside"];
  EXPECT_EQ(unordered(on["media"]),
            unordered(Json{{"status", 206}, {"body", "789"}, {"range", "bytes 7-9/10"}}));

  // Switched off: no endpoint, and the scheme refuses every file.
  backend_.reset();
  host_.calls.clear();
  backend_ = make_backend();
  ASSERT_NO_FATAL_FAILURE(run_with(false));
  fetched = host_.named("fetched");
  ASSERT_EQ(fetched.size(), 1u);
  const Json& off = fetched[0].args;
  EXPECT_EQ(off["base"], nullptr);
  EXPECT_EQ(off["whole"]["status"], 403) << off["whole"];
  EXPECT_EQ(off["media"], nullptr);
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

// Whether WebKit throttles the timers of the label's page while its window is hidden.
bool hidden_timers_throttled(GtkWindow* window) {
  WebKitSettings* settings =
      webkit_web_view_get_settings(WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(window))));
  WebKitFeatureList* features = webkit_settings_get_all_features();
  bool throttled = true;
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (std::string_view(webkit_feature_get_identifier(feature)) == "HiddenPageDOMTimerThrottling") {
      throttled = webkit_settings_get_feature_enabled(settings, feature);
    }
  }
  webkit_feature_list_unref(features);
  return throttled;
}

TEST_F(GtkBackendTest, APageMadeHiddenKeepsItsTimersUntilItsWindowIsFirstShown) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(open("shown"));
  fw::WindowConfig hidden;
  hidden.label = "behind";
  hidden.url = "index.html";
  hidden.title = "fixture behind";
  hidden.visible = false;
  ASSERT_TRUE(backend_->create_window(hidden));
  EXPECT_TRUE(hidden_timers_throttled(toplevel("shown"))) << "a window shown at once keeps WebKit's rule";
  EXPECT_FALSE(hidden_timers_throttled(toplevel("behind")));

  backend_->window_request("behind", fw::WindowRequest::show);
  EXPECT_TRUE(hidden_timers_throttled(toplevel("behind")))
      << "once shown, hiding it again throttles as usual";
  backend_->window_request("behind", fw::WindowRequest::hide);
  EXPECT_TRUE(hidden_timers_throttled(toplevel("behind")));
}

TEST_F(GtkBackendTest, ATrayIconMadeWhileTheFirstPageLoadsExistsAtOnceAndTakesNewImages) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(open("first"));
  const fw::RgbaImage idle{2, 2, std::vector<std::uint8_t>(16, 0x80)};
  const fw::RgbaImage busy{2, 2, std::vector<std::uint8_t>(16, 0xff)};
  ASSERT_TRUE(backend_->create_tray_icon({"main", idle}));
  EXPECT_FALSE(backend_->create_tray_icon({"main", idle})) << "an id names one icon, made or not yet";
  EXPECT_FALSE(backend_->create_tray_icon({"broken", fw::RgbaImage{2, 2, {1, 2, 3}}}))
      << "an image that does not match its size is refused at once";
  backend_->set_tray_icon("main", busy);

  host_.react = [&](const SeenCall& call, const fw::Responder&) {
    if (call.name == "ready") backend_->quit();
  };
  run();
  // Made by now or still waiting for its moment, the icon keeps its id.
  drain_main_context();
  backend_->set_tray_icon("main", idle);
  EXPECT_FALSE(backend_->create_tray_icon({"main", idle}));
  ASSERT_TRUE(backend_->create_tray_icon({"late", busy})) << "an icon made after the first page loaded";
  drain_main_context();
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

TEST_F(GtkBackendTest, AResizeReachesThatWindowsPageWithItsNewSize) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(open_undecorated("grows"));
  ASSERT_NO_FATAL_FAILURE(open_undecorated("stays"));

  Json expected;
  auto reached = [&] {
    for (const auto& call : host_.named("resized")) {
      if (call.label == "grows" && unordered(call.args) == unordered(expected)) return true;
    }
    return false;
  };
  host_.react = [&](const SeenCall& call, const fw::Responder&) {
    if (call.name == "ready" && host_.named("ready").size() == 2) {
      GtkWindow* window = toplevel("grows");
      ASSERT_NE(window, nullptr);
      const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
      expected = Json{{"width", 400 * scale}, {"height", 300 * scale}};
      gtk_window_resize(window, 400, 300);
    }
    if (call.name == "resized" && !expected.is_null() && reached()) backend_->quit();
  };
  run();

  ASSERT_TRUE(reached()) << "the page heard of its new size";
  for (const auto& call : host_.named("resized")) {
    EXPECT_TRUE(call.args.is_object() && call.args.size() == 2u && call.args["width"].is_number_integer() &&
                call.args["height"].is_number_integer())
        << call.args.dump();
    if (call.label == "stays") {
      EXPECT_NE(unordered(call.args), unordered(expected)) << "only the resized window hears of it";
    }
  }
}

TEST_F(GtkBackendTest, TheDragAreaAsksForAMoveAndAButtonInItDoesNot) {
  std::vector<fw::gtk::FrameGesture> gestures;
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(open_undecorated("frame"));

  // Points of the page (see kFramePage): the title's text in the bar, and the icon inside the bar's button.
  constexpr int kTitleX = 50, kTitleY = 20, kIconX = 230, kIconY = 20;
  constexpr guint32 kIconTime = 1000, kTitleTime = 9000;  // far apart: two single presses, not a double
  bool title_pressed = false;
  std::pair<int, int> title_root{};
  auto finish_when_moved = [&] {
    if (!title_pressed || gestures.empty()) return;
    click_event("frame", GDK_BUTTON_RELEASE, kTitleX, kTitleY, kTitleTime + 1);
    backend_->quit();
  };
  host_.react = [&](const SeenCall& call, const fw::Responder&) {
    if (call.name == "ready") {
      backend_->post([&] { click_event("frame", GDK_BUTTON_PRESS, kIconX, kIconY, kIconTime); });
    }
    if (call.name == "pressed" && call.args["id"] == "icon") {
      // By now the page has judged the first press; a move it asked for would be recorded already.
      backend_->post([&] {
        click_event("frame", GDK_BUTTON_RELEASE, kIconX, kIconY, kIconTime + 1);
        title_root = root_of("frame", kTitleX, kTitleY);
        click_event("frame", GDK_BUTTON_PRESS, kTitleX, kTitleY, kTitleTime);
      });
    }
    if (call.name == "pressed" && call.args["id"] == "title") {
      title_pressed = true;
      finish_when_moved();
    }
  };
  fw::gtk::record_frame_gestures([&](const fw::gtk::FrameGesture& g) {
    gestures.push_back(g);
    finish_when_moved();
  });
  run();

  std::vector<std::string> pressed;
  for (const auto& call : host_.named("pressed")) pressed.push_back(call.args["id"]);
  EXPECT_EQ(pressed, (std::vector<std::string>{"icon", "title"})) << "the page saw both presses";
  ASSERT_EQ(gestures.size(), 1u) << "one move, for the press in the drag area only";
  const auto& move = gestures.front();
  EXPECT_EQ(move.kind, fw::gtk::FrameGesture::Kind::move);
  EXPECT_EQ(move.label, "frame");
  EXPECT_EQ(move.button, static_cast<guint>(GDK_BUTTON_PRIMARY));
  // What the display said of the press, not what the page says.
  EXPECT_EQ(std::make_pair(move.root_x, move.root_y), title_root);
  EXPECT_EQ(move.time, kTitleTime);
}

TEST_F(GtkBackendTest, ADragAreaRequestWithoutThePageKeyMovesNothing) {
  std::vector<fw::gtk::FrameGesture> gestures;
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(open_undecorated("frame"));
  constexpr int kIconX = 230, kIconY = 20;
  host_.react = [&](const SeenCall& call, const fw::Responder&) {
    if (call.name == "ready") {
      backend_->post([&] { click_event("frame", GDK_BUTTON_PRESS, kIconX, kIconY, 1000); });
    }
    // The button is still held, so a request with the key would move the window now.
    if (call.name == "pressed") backend_->deliver_event("frame", "forge", "null");
    if (call.name == "forged") {
      backend_->post([&] {
        click_event("frame", GDK_BUTTON_RELEASE, kIconX, kIconY, 1001);
        backend_->quit();
      });
    }
  };
  fw::gtk::record_frame_gestures([&](const fw::gtk::FrameGesture& g) { gestures.push_back(g); });
  run();

  ASSERT_EQ(host_.named("forged").size(), 1u);
  EXPECT_TRUE(gestures.empty()) << "no request without the page key moved the window";
}

TEST_F(GtkBackendTest, ASecondPressInTheDragAreaTogglesMaximised) {
  std::vector<fw::gtk::FrameGesture> gestures;
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(open_undecorated("frame"));
  constexpr int kX = 50, kY = 20;
  constexpr guint32 kFirst = 1000, kSecond = 1100;  // well inside any double-click time
  host_.react = [&](const SeenCall& call, const fw::Responder&) {
    if (call.name == "ready") {
      backend_->post([&] { click_event("frame", GDK_BUTTON_PRESS, kX, kY, kFirst); });
    }
  };
  fw::gtk::record_frame_gestures([&](const fw::gtk::FrameGesture& g) {
    gestures.push_back(g);
    if (gestures.size() == 1) {
      backend_->post([&] {
        click_event("frame", GDK_BUTTON_RELEASE, kX, kY, kFirst + 1);
        click_event("frame", GDK_BUTTON_PRESS, kX, kY, kSecond);
      });
    } else {
      backend_->quit();
    }
  });
  run();

  ASSERT_EQ(gestures.size(), 2u);
  EXPECT_EQ(gestures[0].kind, fw::gtk::FrameGesture::Kind::move);
  EXPECT_EQ(gestures[0].time, kFirst);
  EXPECT_EQ(gestures[1].kind, fw::gtk::FrameGesture::Kind::toggle_maximize);
  EXPECT_EQ(gestures[1].time, kSecond);
}

TEST_F(GtkBackendTest, APressOnTheEdgeResizesAndNeverReachesThePage) {
  std::vector<fw::gtk::FrameGesture> gestures;
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(open_undecorated("frame"));
  constexpr guint32 kEdgeTime = 1000, kTitleTime = 9000;
  std::pair<int, int> edge_root{};
  host_.react = [&](const SeenCall& call, const fw::Responder&) {
    if (call.name == "ready") {
      backend_->post([&] {
        // The right edge, below the title bar (the window is 320 wide), then a point inside the page for a
        // press that the page does see: once the page reports that one, the edge press would have been
        // reported before it.
        edge_root = root_of("frame", 318, 120);
        click_event("frame", GDK_BUTTON_PRESS, 318, 120, kEdgeTime);
        click_event("frame", GDK_BUTTON_RELEASE, 318, 120, kEdgeTime + 1);
        click_event("frame", GDK_BUTTON_PRESS, 50, 120, kTitleTime);
      });
    }
    if (call.name == "pressed") {
      backend_->post([&] {
        click_event("frame", GDK_BUTTON_RELEASE, 50, 120, kTitleTime + 1);
        backend_->quit();
      });
    }
  };
  fw::gtk::record_frame_gestures([&](const fw::gtk::FrameGesture& g) { gestures.push_back(g); });
  run();

  std::vector<std::string> pressed;
  for (const auto& call : host_.named("pressed")) pressed.push_back(call.args["id"]);
  EXPECT_EQ(pressed, std::vector<std::string>{""}) << "only the press inside the page reached it";
  ASSERT_EQ(gestures.size(), 1u);
  EXPECT_EQ(gestures[0].kind, fw::gtk::FrameGesture::Kind::resize);
  EXPECT_EQ(gestures[0].edge, GDK_WINDOW_EDGE_EAST);
  EXPECT_EQ(std::make_pair(gestures[0].root_x, gestures[0].root_y), edge_root);
  EXPECT_EQ(gestures[0].time, kEdgeTime);
}

TEST_F(GtkBackendTest, FilesAreDroppedOnTheWindowAndNeverOnWebKit) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(open_undecorated("frame"));
  GtkWindow* window = toplevel("frame");
  ASSERT_NE(window, nullptr);
  GtkWidget* view = gtk_bin_get_child(GTK_BIN(window));
  // WebKit would open a dropped file itself: its view is no drop target, so a drag goes on to the window.
  EXPECT_EQ(gtk_drag_dest_get_target_list(view), nullptr);
  GtkTargetList* targets = gtk_drag_dest_get_target_list(GTK_WIDGET(window));
  ASSERT_NE(targets, nullptr);
  EXPECT_TRUE(gtk_target_list_find(targets, gdk_atom_intern_static_string("text/uri-list"), nullptr));
  host_.react = [&](const SeenCall& call, const fw::Responder&) {
    if (call.name == "ready") backend_->window_request("frame", fw::WindowRequest::close);
  };
  run();
}

}  // namespace
