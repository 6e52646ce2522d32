// The GTK backend's rules that need no window: which origin a page has, where a frame may go, what type an
// embedded file is served with, what a page's message must look like, how bytes cross the channel, which
// dropped items are files, which edge a pointer is on, and which local file an address names and what its
// request is answered with.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/gtk/bridge_protocol.h"
#include "framework/gtk/byte_range.h"
#include "framework/gtk/file_part_stream.h"
#include "framework/gtk/local_file_server.h"
#include "framework/gtk/local_files.h"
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

TEST(MimeTypes, AreTheSharedDatabasesForTheNameWhateverItsCase) {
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
      {"/sounds/start.mp3", "audio/mpeg"},
      {"/sounds/take.WAV", "audio/x-wav"},
      {"/sounds/take.m4a", "audio/mp4"},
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

TEST(CallMessage, NamesItsBodyByTicketAndCarriesNoBytes) {
  auto call =
      fw::gtk::parse_call_message(R"({"cmd":"plugin:fs|write_file","args":{"path":"/x"},"bodyTicket":"b7"})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->body_ticket, "b7");
  auto none = fw::gtk::parse_call_message(R"({"cmd":"x","args":{}})");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->body_ticket, std::nullopt);

  for (const std::string_view malformed : {
           // Raw bytes never arrive as such (the web view turns them into an object), nor does a ticket that
           // is no text.
           R"({"cmd":"x","args":{},"body":{}})",
           R"({"cmd":"x","args":{},"body":null})",
           R"({"cmd":"x","args":{},"bodyTicket":7})",
           R"({"cmd":"x","args":{},"bodyTicket":null})",
           R"({"cmd":"x","bodyTicket":"b1"})",
       }) {
    EXPECT_FALSE(fw::gtk::parse_call_message(malformed)) << malformed;
  }
}

TEST(ReplyEnvelope, NamesTheTicketAndLengthOfBytesThatWait) {
  EXPECT_EQ(fw::gtk::bytes_envelope("0f3a", 5000000000),
            R"({"ok":true,"bytes":{"ticket":"0f3a","length":5000000000}})");
}

TEST(BridgeScript, CarriesTheLocalFileBaseAndThePageKeyAsStringLiterals) {
  const std::string script = fw::gtk::bridge_page_script("http://127.0.0.1:4242/ab\"cd/", "k\"ey");
  const std::string call = R"JS(("http://127.0.0.1:4242/ab\"cd/", "k\"ey");)JS";
  ASSERT_GE(script.size(), call.size() + 1);
  EXPECT_EQ(script.substr(script.size() - call.size() - 1), call + "\n");
  EXPECT_NE(fw::gtk::bridge_page_script("", "k").find(R"JS(("", "k"))JS"), std::string::npos);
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

// Request headers as libsoup hands them over, with a Range header when one is given.
std::unique_ptr<SoupMessageHeaders, decltype(&soup_message_headers_unref)> request_headers(
    std::optional<std::string_view> range, std::vector<std::pair<std::string, std::string>> more = {}) {
  std::unique_ptr<SoupMessageHeaders, decltype(&soup_message_headers_unref)> headers(
      soup_message_headers_new(SOUP_MESSAGE_HEADERS_REQUEST), &soup_message_headers_unref);
  if (range) soup_message_headers_append(headers.get(), "Range", std::string(*range).c_str());
  for (const auto& [name, value] : more)
    soup_message_headers_append(headers.get(), name.c_str(), value.c_str());
  return headers;
}

TEST(ByteRange, IsTheOneRangeAskedForWithinTheFile) {
  using Kind = fw::gtk::ByteRangeChoice::Kind;
  const struct {
    std::optional<std::string_view> header;
    std::uint64_t size;
    Kind kind;
    std::uint64_t first, length;
  } cases[] = {
      {std::nullopt, 1000, Kind::whole, 0, 1000},
      {"bytes=0-499", 1000, Kind::part, 0, 500},
      {"bytes=500-999", 1000, Kind::part, 500, 500},
      {"bytes=500-", 1000, Kind::part, 500, 500},
      {"bytes=999-", 1000, Kind::part, 999, 1},
      {"bytes=0-0", 1000, Kind::part, 0, 1},
      {"bytes=500-5000", 1000, Kind::part, 500, 500},  // cut to the end
      {"bytes=-100", 1000, Kind::part, 900, 100},
      {"bytes=0-", 1000, Kind::part, 0, 1000},
      {"bytes=1000-", 1000, Kind::unsatisfiable, 0, 0},
      {"bytes=1000-2000", 1000, Kind::unsatisfiable, 0, 0},
      {"bytes=-0", 1000, Kind::unsatisfiable, 0, 0},
      {"bytes=0-", 0, Kind::unsatisfiable, 0, 0},
      // Not one range that can be served as it is: ignored, the whole file goes.
      {"bytes=-5000", 1000, Kind::whole, 0, 1000},
      {"bytes=99999999999999999999999-", 1000, Kind::whole, 0, 1000},
      {"bytes=0-1,5-6", 1000, Kind::whole, 0, 1000},
      {"bytes=20-10", 1000, Kind::whole, 0, 1000},
      {"items=0-10", 1000, Kind::whole, 0, 1000},
      {"bytes=a-b", 1000, Kind::whole, 0, 1000},
      {"bytes=-", 1000, Kind::whole, 0, 1000},
      {"bytes 0-10", 1000, Kind::whole, 0, 1000},
      {"", 1000, Kind::whole, 0, 1000},
  };
  for (const auto& c : cases) {
    const auto choice = fw::gtk::choose_byte_range(request_headers(c.header).get(), c.size);
    const std::string what = std::string(c.header.value_or("(none)")) + " of " + std::to_string(c.size);
    EXPECT_EQ(choice.kind, c.kind) << what;
    EXPECT_EQ(choice.first, c.first) << what;
    EXPECT_EQ(choice.length, c.length) << what;
  }
  EXPECT_EQ(fw::gtk::choose_byte_range(nullptr, 10).kind, Kind::whole);
}

TEST(LocalFileAddress, NamesTheDecodedAbsolutePathOnTheLocalHostOnly) {
  using Path = std::optional<std::filesystem::path>;
  const struct {
    std::string_view uri;
    Path path;
  } cases[] = {
      {"asset://localhost/%2Fhome%2Fann%2Ftake%201.mp3", "/home/ann/take 1.mp3"},
      {"asset://localhost/%2Fhome%2Fann%2F%C3%A9t%C3%A9.mp3", "/home/ann/\xC3\xA9t\xC3\xA9.mp3"},
      {"asset://localhost//home/ann/x.mp3", "/home/ann/x.mp3"},  // slashes left as they are
      {"asset://localhost/%2Fa%2Fb.mp3?t=12", "/a/b.mp3"},       // the query is no part of the name
      {"asset://localhost/%2Fa%2Fb.mp3#t=12", "/a/b.mp3"},
      {"asset://localhost/%2Fa%3Fb.mp3", "/a?b.mp3"},
      {"asset://localhost/%2Fa+b%25.mp3", "/a+b%.mp3"},
      {"ASSET://localhost/%2Fx", "/x"},
      // Still names a path, which the scope judges once it is resolved.
      {"asset://localhost/%2Fhome%2Fann%2F..%2F..%2Fetc%2Fpasswd", "/home/ann/../../etc/passwd"},
      {"asset://localhost/%2Fhome%2F.ssh%2Fid_rsa", "/home/.ssh/id_rsa"},
      {"asset://localhost/home%2Fann%2Fx.mp3", std::nullopt},  // not absolute
      {"asset://localhost/", std::nullopt},
      {"asset://localhost", std::nullopt},
      {"asset://localhost/%2Fa%00b", std::nullopt},  // the system would read another name
      {"asset://localhost/%2Fa%zz", std::nullopt},
      {"asset://localhost/%2Fa%2", std::nullopt},
      {"asset://elsewhere/%2Fetc%2Fpasswd", std::nullopt},
      {"asset://localhost:8080/%2Fetc%2Fpasswd", std::nullopt},
      {"asset://user@localhost/%2Fetc%2Fpasswd", std::nullopt},
      {"asset://localhost.evil.example/%2Fx", std::nullopt},
      {"asset:///%2Fx", std::nullopt},
      {"app://localhost/%2Fx", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(fw::gtk::asset_address_path(c.uri), c.path) << c.uri;

  // Paths as libsoup hands them over, their escapes undone.
  const std::string token = "0123456789abcdef0123456789abcdef";
  const struct {
    std::string target;
    Path path;
  } loopback[] = {
      {"/" + token + "//home/ann/x.mp3", "/home/ann/x.mp3"},
      {"/" + token + "//home/ann/a+b%.mp3", "/home/ann/a+b%.mp3"},
      {"/" + token + "/home/x.mp3", std::nullopt},  // not absolute
      {"/" + token + "/", std::nullopt},
      {"/" + token, std::nullopt},
      {"/" + token.substr(0, 31) + "0//x", std::nullopt},  // a token one character off
      {"/" + token + "0//x", std::nullopt},
      {"//x", std::nullopt},
      {"/", std::nullopt},
  };
  for (const auto& c : loopback)
    EXPECT_EQ(fw::gtk::loopback_address_path(c.target, token), c.path) << c.target;
  EXPECT_EQ(fw::gtk::loopback_address_path("///x", ""), std::nullopt) << "no token, no files";
}

TEST(LoopbackCaller, IsTheLoopbackHostAndTheLocalOriginIfAny) {
  using Headers = std::vector<std::pair<std::string, std::string>>;
  const struct {
    Headers headers;
    bool allowed;
  } cases[] = {
      {{{"Host", "127.0.0.1:4242"}}, true},
      {{{"Host", "localhost:4242"}}, true},
      {{{"Host", "127.0.0.1:4242"}, {"Origin", "app://localhost"}}, true},
      {{{"Host", "127.0.0.1:4242"}, {"Origin", "https://evil.example"}}, false},
      {{{"Host", "127.0.0.1:4242"}, {"Origin", "null"}}, false},
      {{{"Host", "evil.example:4242"}}, false},  // a name pointed at this machine
      {{{"Host", "127.0.0.1:4243"}}, false},
      {{{"Host", "127.0.0.1"}}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fw::gtk::loopback_caller_allowed(request_headers(std::nullopt, c.headers).get(), 4242),
              c.allowed)
        << Json(c.headers).dump();
  }
  EXPECT_FALSE(fw::gtk::loopback_caller_allowed(nullptr, 4242));
}

// A scope over one folder of a fresh temporary tree, with files in and around it, as the program's own
// asset scope would bind "$LOCALDATA/Quellary/**".
class LocalFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "quellary-local-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = std::filesystem::canonical(pattern);
    std::filesystem::create_directories(root_ / "data/Quellary/recordings");
    std::filesystem::create_directories(root_ / "data/Quellary/.temp");
    std::filesystem::create_directories(root_ / "data/Other");
    write(root_ / "data/Quellary/recordings/take.mp3", content_);
    write(root_ / "data/Quellary/recordings/notes.JSON", "{}");
    write(root_ / "data/Quellary/.temp/upload.mp3", "hidden");
    write(root_ / "data/Other/secret.mp3", "secret");
    std::filesystem::create_symlink(root_ / "data/Other/secret.mp3",
                                    root_ / "data/Quellary/recordings/link.mp3");
    std::filesystem::create_symlink(root_ / "data/Quellary/recordings/take.mp3", root_ / "data/Other/in.mp3");
    ASSERT_EQ(::mkfifo((root_ / "data/Quellary/recordings/pipe.mp3").c_str(), 0600), 0);

    fw::scope::BaseDirectories dirs;
    dirs.set(fw::scope::BaseDir::local_data, root_ / "data");
    files_.emplace(fw::scope::PathScope({"$LOCALDATA/Quellary/**"}, {}, dirs));
  }

  void TearDown() override { std::filesystem::remove_all(root_); }

  static void write(const std::filesystem::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  fw::gtk::LocalFileAnswer get(const std::filesystem::path& path, std::optional<std::string_view> range = {},
                               std::string_view method = "GET") const {
    return files_->answer(method, path, request_headers(range).get());
  }

  // What the stream over the answer's file part gives, read to its end.
  static std::string body_of(fw::gtk::LocalFileAnswer& answer) {
    if (!answer.file.valid()) return answer.text;
    auto stream = fw::gtk::file_part_stream(std::move(answer.file), answer.offset, answer.length);
    std::string body;
    char buffer[7];  // small, so that the part is read in several pieces
    for (;;) {
      const gssize got = g_input_stream_read(stream.get(), buffer, sizeof buffer, nullptr, nullptr);
      if (got <= 0) break;
      body.append(buffer, static_cast<std::size_t>(got));
    }
    return body;
  }

  std::filesystem::path recordings() const { return root_ / "data/Quellary/recordings"; }

  std::filesystem::path root_;
  const std::string content_ = "ID3 0123456789abcdefghijklmnopqrstuvwxyz";
  std::optional<fw::gtk::LocalFiles> files_;
};

TEST_F(LocalFilesTest, ServeAFileOfTheScopeWholeOrInRanges) {
  auto whole = get(recordings() / "take.mp3");
  EXPECT_EQ(whole.status, 200);
  ASSERT_TRUE(whole.header("Content-Type"));
  EXPECT_EQ(*whole.header("Content-Type"), "audio/mpeg");
  EXPECT_EQ(*whole.header("Content-Length"), std::to_string(content_.size()));
  EXPECT_EQ(*whole.header("Accept-Ranges"), "bytes");
  EXPECT_EQ(*whole.header("Access-Control-Allow-Origin"), "app://localhost");
  EXPECT_EQ(whole.header("Content-Range"), nullptr);
  EXPECT_EQ(body_of(whole), content_);

  const struct {
    std::string_view range;
    std::string_view content_range;
    std::size_t first, length;
  } parts[] = {
      {"bytes=4-13", "bytes 4-13/40", 4, 10},
      {"bytes=30-", "bytes 30-39/40", 30, 10},
      {"bytes=-3", "bytes 37-39/40", 37, 3},
      {"bytes=0-0", "bytes 0-0/40", 0, 1},
  };
  for (const auto& p : parts) {
    auto part = get(recordings() / "take.mp3", p.range);
    EXPECT_EQ(part.status, 206) << p.range;
    EXPECT_EQ(part.reason, "Partial Content");
    ASSERT_TRUE(part.header("Content-Range")) << p.range;
    EXPECT_EQ(*part.header("Content-Range"), p.content_range);
    EXPECT_EQ(*part.header("Content-Length"), std::to_string(p.length)) << p.range;
    EXPECT_EQ(body_of(part), content_.substr(p.first, p.length)) << p.range;
  }

  auto beyond = get(recordings() / "take.mp3", "bytes=40-");
  EXPECT_EQ(beyond.status, 416);
  EXPECT_EQ(*beyond.header("Content-Range"), "bytes */40");
  EXPECT_FALSE(beyond.file.valid());

  auto head = get(recordings() / "take.mp3", "bytes=4-13", "HEAD");
  EXPECT_EQ(head.status, 206);
  EXPECT_EQ(*head.header("Content-Length"), "10");
  EXPECT_FALSE(head.file.valid()) << "HEAD sends no body";
  EXPECT_EQ(head.text, "");

  auto json = get(recordings() / "notes.JSON");
  EXPECT_EQ(*json.header("Content-Type"), "application/json");
  // Reached through a link outside the scope, the file is judged where it really is.
  EXPECT_EQ(get(root_ / "data/Other/in.mp3").status, 200);
}

TEST_F(LocalFilesTest, RefuseWhatTheScopeDoesNotAdmitWithoutOpeningIt) {
  const struct {
    std::filesystem::path path;
    int status;
  } cases[] = {
      {root_ / "data/Other/secret.mp3", 403},
      {recordings() / "../../Other/secret.mp3", 403},   // resolved before it is judged
      {recordings() / "link.mp3", 403},                 // a link out of the scope
      {root_ / "data/Quellary/.temp/upload.mp3", 403},  // wildcards match no dot-folder
      {"/etc/passwd", 403},
      {recordings() / "missing.mp3", 404},
      {recordings(), 404},               // a folder is no file
      {recordings() / "pipe.mp3", 404},  // nor is a pipe, and opening it does not wait for a writer
      {recordings() / "take.mp3/x", 404},
  };
  for (const auto& c : cases) {
    auto answer = get(c.path);
    EXPECT_EQ(answer.status, c.status) << c.path;
    EXPECT_FALSE(answer.file.valid()) << c.path;
    EXPECT_EQ(answer.header("Accept-Ranges"), nullptr) << c.path;
    ASSERT_TRUE(answer.header("Access-Control-Allow-Origin")) << "the page may read the refusal";
  }
  EXPECT_EQ(files_->answer("GET", std::nullopt, nullptr).status, 404) << "an address naming nothing";
  for (const std::string_view method : {"POST", "PUT", "DELETE", "OPTIONS"}) {
    auto answer = get(recordings() / "take.mp3", std::nullopt, method);
    EXPECT_EQ(answer.status, 405) << method;
    EXPECT_EQ(*answer.header("Allow"), "GET, HEAD");
  }
  EXPECT_EQ(fw::gtk::refuse_caller("GET").status, 403);

  // A scope that admits nothing (the protocol switched off) serves nothing.
  const fw::gtk::LocalFiles none{fw::scope::PathScope()};
  EXPECT_EQ(none.answer("GET", recordings() / "take.mp3", nullptr).status, 403);
}

}  // namespace
