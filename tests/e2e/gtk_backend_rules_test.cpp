// The GTK backend's rules that need no window: which origin a page has, where a frame may go, what type an
// embedded file is served with, and what a page's message must look like.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "framework/gtk/bridge_protocol.h"
#include "framework/gtk/mime_types.h"
#include "framework/gtk/page_origin.h"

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

}  // namespace
