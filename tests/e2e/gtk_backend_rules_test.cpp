// The GTK backend's rules that need no window: which origin a page has, where a frame may go, what type an
// embedded file is served with, what a page's message must look like, which dropped items are files, and
// which edge a pointer is on.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/gtk/bridge_protocol.h"
#include "framework/gtk/mime_types.h"
#include "framework/gtk/page_origin.h"
#include "framework/gtk/window_frame.h"

namespace {

using fw::Json;

TEST(PageOrigin, IsSchemeHostAndPortOfTheAddress) {
  const struct {
    std::string_view uri;
    std::string_view origin;
  } cases[] = {
      {"app://localhost/index.html", "app://localhost"},
      {"app://localhost/", "app://localhost"},
      {"app://localhost", "app://localhost"},
      {"app://localhost/a/b.html?x=1#top", "app://localhost"},
      {"app://user:secret@localhost/index.html", "app://localhost"},
      {"APP://localhost/index.html", "app://localhost"},
      {"app://localhost:0/index.html", "app://localhost:0"},
      {"app://localhost.evil.example/index.html", "app://localhost.evil.example"},
      {"app://evil/localhost/", "app://evil"},
      {"http://127.0.0.1:8080/x", "http://127.0.0.1:8080"},
      {"https://example.com:443/", "https://example.com"},
      {"http://[::1]:5173/", "http://[::1]:5173"},
      {"about:blank", "null"},
      {"data:text/html,<p>app://localhost</p>", "null"},
      {"file:///etc/passwd", "null"},
      {"", "null"},
      {"not a uri", "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(fw::gtk::origin_of(c.uri), c.origin) << c.uri;
}

TEST(NavigationPolicy, AllowsOnlyTheLocalOriginAndFrameStartPages) {
  const struct {
    std::string_view uri;
    bool allowed;
  } cases[] = {
      {"app://localhost/index.html", true},
      {"app://localhost/splashscreen.html", true},
      {"about:blank", true},
      {"about:srcdoc", true},
      {"app://elsewhere/index.html", false},
      {"app://localhost:8080/index.html", false},
      {"https://example.com/", false},
      {"http://127.0.0.1:5173/", false},
      {"about:config", false},
      {"data:text/html,hello", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"quellary://auth?x=1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(fw::gtk::navigation_allowed(c.uri), c.allowed) << c.uri;
}

TEST(MimeTypes, FollowTheExtensionWhateverItsCase) {
  const struct {
    std::string_view path;
    std::string_view type;
  } cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-CNuSEbyi.js", "text/javascript"},  // module scripts run only as JavaScript
      {"/assets/worker.mjs", "text/javascript"},
      {"/assets/index-fqkGwxt_.css", "text/css"},
      {"/icon.SVG", "image/svg+xml"},
      {"/tray/frame-01.png", "image/png"},
      {"/data.json", "application/json"},
      {"/assets/KaTeX_Main-Regular.woff2", "font/woff2"},
      {"/assets/KaTeX_Main-Regular.woff", "font/woff"},
      {"/assets/KaTeX_Main-Regular.ttf", "font/ttf"},
      {"/assets/codec.wasm", "application/wasm"},
      {"/sounds/start.mp3", "audio/mpeg"},
      {"/no-extension", "application/octet-stream"},
      {"/trailing.", "application/octet-stream"},
      {"/dir.js/file", "application/octet-stream"},
      {"/archive.unknown", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(fw::gtk::mime_type_for_path(c.path), c.type) << c.path;
}

TEST(CallMessage, NeedsANameAndAnArgumentObject) {
  auto call =
      fw::gtk::parse_call_message(R"({"cmd":"start_auth_server","args":{"b":1,"a":[true]},"extra":0})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->cmd, "start_auth_server");
  EXPECT_EQ(call->args, Json::parse(R"({"b":1,"a":[true]})"));

  for (const std::string_view malformed : {
           R"({"cmd":"x"})",
           R"({"args":{}})",
           R"({"cmd":5,"args":{}})",
           R"({"cmd":"x","args":[]})",
           R"({"cmd":"x","args":null})",
           R"({"cmd":"x","args":"{}"})",
           R"(["x",{}])",
           R"("x")",
           "null",
           "",
           "{not json",
       }) {
    EXPECT_FALSE(fw::gtk::parse_call_message(malformed)) << malformed;
  }
}

TEST(ReplyEnvelope, CarriesTheValueOrTheErrorText) {
  EXPECT_EQ(fw::gtk::reply_envelope({true, Json::parse(R"({"z":1,"a":[null]})")}),
            R"({"ok":true,"value":{"z":1,"a":[null]}})");
  EXPECT_EQ(fw::gtk::reply_envelope({true, Json()}), R"({"ok":true,"value":null})");
  EXPECT_EQ(fw::gtk::reply_envelope({false, Json("Command x not found")}),
            R"({"ok":false,"error":"Command x not found"})");
  // A rejection is always text, also when a caller handed over something else.
  EXPECT_EQ(fw::gtk::reply_envelope({false, Json::parse(R"({"code":7})")}),
            R"({"ok":false,"error":"{\"code\":7}"})");
  // Bytes that are not UTF-8 are repaired rather than throwing out of the answer path.
  EXPECT_NO_THROW(fw::gtk::reply_envelope({true, Json(std::string("\xff\xfe"))}));
}

TEST(DroppedFiles, AreTheFileUrisOfTheListDecodedToAbsolutePaths) {
  using Paths = std::vector<std::string>;
  const struct {
    std::string_view uri_list;
    Paths paths;
  } cases[] = {
      {"file:///home/ann/take%201.wav\r\n", {"/home/ann/take 1.wav"}},
      {"file:///a.txt\r\nfile:///b/c.flac\r\n", {"/a.txt", "/b/c.flac"}},
      {"file:///no/trailing/newline", {"/no/trailing/newline"}},
      {"file:///unix/only\nfile:///lf.txt", {"/unix/only", "/lf.txt"}},
      {"# a comment line\r\nfile:///kept\r\n", {"/kept"}},
      {"\r\n\r\nfile:///after/blank\r\n", {"/after/blank"}},
      {"file://localhost/with/host", {"/with/host"}},
      {"file:///%C3%A9t%C3%A9/%E4%B8%AD.mp3", {"/\xC3\xA9t\xC3\xA9/\xE4\xB8\xAD.mp3"}},
      {"file:///percent%2525", {"/percent%25"}},
      {"https://example.com/a.wav\r\nfile:///local.wav\r\n", {"/local.wav"}},
      {"smb://server/share/x.wav", {}},
      {"file://otherhost/remote.wav", {}},
      {"file:relative/path", {}},
      {"/not/a/uri", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(fw::gtk::paths_from_uri_list(c.uri_list), c.paths) << c.uri_list;
}

TEST(ResizeEdges, AreTheBorderOfTheAreaAndTheirCorners) {
  const struct {
    double x, y;
    std::optional<GdkWindowEdge> edge;
  } cases[] = {
      {0, 0, GDK_WINDOW_EDGE_NORTH_WEST},
      {160, 0, GDK_WINDOW_EDGE_NORTH},
      {319, 0, GDK_WINDOW_EDGE_NORTH_EAST},
      {0, 120, GDK_WINDOW_EDGE_WEST},
      {319.5, 120, GDK_WINDOW_EDGE_EAST},
      {0, 239, GDK_WINDOW_EDGE_SOUTH_WEST},
      {160, 239, GDK_WINDOW_EDGE_SOUTH},
      {319, 239, GDK_WINDOW_EDGE_SOUTH_EAST},
      {4.9, 120, GDK_WINDOW_EDGE_WEST},
      {5, 120, std::nullopt},
      {314.9, 120, std::nullopt},
      {315, 120, GDK_WINDOW_EDGE_EAST},
      {160, 120, std::nullopt},
      {-1, 120, std::nullopt},
      {320, 120, std::nullopt},
      {160, 240, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(fw::gtk::edge_at(c.x, c.y, 320, 240, 5), c.edge) << c.x << "," << c.y;
  // An area too small for two borders keeps a middle for the page.
  EXPECT_EQ(fw::gtk::edge_at(4.5, 4.5, 9, 9, 5), std::nullopt);
  EXPECT_EQ(fw::gtk::edge_at(0, 0, 0, 0, 5), std::nullopt);
}

}  // namespace
