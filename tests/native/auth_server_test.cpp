// The sign-in callback server over real loopback sockets.
#include "shell/auth_server.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "headless_app.h"
#include "shell/ui_events.h"

namespace quellary {
namespace {

using fw::Json;
using namespace std::chrono_literals;

// Written out here, not taken from the server, so that the tests compare with literal bytes.
const std::string kNoContent = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";

// A client socket; -1 when the connection was refused.
class Client {
 public:
  explicit Client(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd_);
      // -1 marks a refused connection: connected() reports it, and the destructor then leaves the
      // closed descriptor number alone, which the system may have given to something else by then.
      fd_ = -1;
    }
    // A server that never answers fails the test instead of hanging it.
    timeval patience{20, 0};
    if (fd_ >= 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  }
  ~Client() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool connected() const { return fd_ >= 0; }
  void send(std::string_view bytes) const {
    // MSG_NOSIGNAL turns a write to a connection that the server has closed into an error; by
    // default SIGPIPE would end the whole test process. ASSERT leaves only this method, so the
    // caller runs on after a failure.
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // Ends only the sending half: the server sees the end of input, while its reply can still be
  // read.
  void finish_sending() const { ::shutdown(fd_, SHUT_WR); }
  // Everything the server sends until it closes the connection.
  std::string reply() const {
    std::string all;
    char buffer[1024];
    for (;;) {
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      // Zero means that the server closed in an orderly way. An error, be it the 20 second timeout
      // or a reset, adds a mark that makes an exact comparison with a reply fail.
      if (n <= 0) return n == 0 ? all : all + "<read failed>";
      all.append(buffer, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_;
};

// The listener closes shortly after the server ends: wait for the system to refuse connections.
bool refused_soon(std::uint16_t port) {
  const auto give_up = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < give_up) {
    Client probe(port);
    if (!probe.connected()) return true;
    // A connection that still gets through is ended and read to its close before the next try, so
    // that probes don't pile up.
    probe.finish_sending();
    (void)probe.reply();
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

class AuthServerTest : public ::testing::Test {
 protected:
  // The deadline is 600 seconds on this clock, so 601 is past it for a server that started at 0.
  // Only servers from start_server follow this clock.
  void TearDown() override {
    // Every server of the test reaches its deadline and closes.
    clock_offset->store(std::chrono::duration_cast<std::chrono::nanoseconds>(601s).count());
  }

  std::uint16_t start_server(shell::ThreadStarter start_connection_thread = nullptr) {
    shell::AuthServerOptions options;
    if (start_connection_thread) options.start_connection_thread = std::move(start_connection_thread);
    // The clock stands still until a test moves clock_offset, which lets the deadline be tested
    // without waiting for it. The lambda holds its own shared_ptr, so a server thread that
    // outlives the fixture can still read the time.
    options.now = [offset = clock_offset] {
      return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(offset->load()));
    };
    auto port = shell::start_auth_server(program.driver.app(), options);
    EXPECT_TRUE(port) << port.error();
    return port ? *port : 0;
  }

  // The callback events the main window has received so far, waiting up to a while for `count` of them: they
  // reach the window through its event loop.
  std::vector<Json> callbacks(std::size_t count) const {
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    for (;;) {
      std::vector<Json> payloads;
      for (const auto& event : program.driver.recorder().events()) {
        if (event.event == shell::events::kDesktopAuthCallback && event.window_label == "main")
          payloads.push_back(event.payload);
      }
      // The loop ends as soon as count is reached, so the result can hold more than count. With
      // count 0 it takes a single look and doesn't wait.
      if (payloads.size() >= count || std::chrono::steady_clock::now() > give_up) return payloads;
      std::this_thread::sleep_for(10ms);
    }
  }

  testing::HeadlessProgram program;
  std::shared_ptr<std::atomic<long long>> clock_offset = std::make_shared<std::atomic<long long>>(0);
};

TEST_F(AuthServerTest, TheRepliesAreTheTwoFixedOnes) {
  EXPECT_EQ(shell::auth_no_content_reply(), kNoContent);
  EXPECT_EQ(kNoContent.size(), 46u);
  EXPECT_EQ(shell::auth_redirect_reply(),
            "HTTP/1.1 302 Found\r\nLocation: " + std::string(shell::service_web_origin()) +
                "/auth/desktop-success\r\nConnection: close\r\n\r\n");
  EXPECT_THAT(std::string(shell::service_web_origin()), ::testing::MatchesRegex("https?://[^/]+"));
}

// Each case gets a server of its own, because a valid callback ends the server, but all share one
// program, so the events add up across cases. A payload is the query text up to the protocol
// marker, with percent escapes kept: the writes "GET /cb?session_to" and "ken=t5 HTTP/1.1" give
// "session_token=t5".
TEST_F(AuthServerTest, AnswersEachRequestLineAsItsQueryAsks) {
  // A lone CR doesn't end the line, so that case needs the half-close to mark the end of input,
  // and the CR stays in the payload. In the UTF-8 case each of the two invalid bytes becomes one
  // U+FFFD.
  struct Case {
    const char* label;
    std::vector<std::string> writes;     // sent one after the other, with a pause between
    bool half_close;                     // the client stops sending after its writes
    std::optional<std::string> payload;  // a callback: the event's payload
  } cases[] = {
      {"token with user and e-mail",
       {"GET /callback?session_token=abc123&user_id=42&email=ann%40mail.example HTTP/1.1\r\nHost: x\r\n\r\n"},
       false,
       "session_token=abc123&user_id=42&email=ann%40mail.example"},
      {"no token", {"GET /callback?user_id=42 HTTP/1.1\r\n\r\n"}, false, std::nullopt},
      {"no question mark", {"GET /favicon.ico HTTP/1.1\r\n\r\n"}, false, std::nullopt},
      {"no protocol marker, CR LF", {"GET /cb?session_token=t1\r\n"}, false, "session_token=t1"},
      {"a single line ended by CR only", {"GET /cb?session_token=t2\r"}, true, "session_token=t2\r"},
      {"the tail of a longer key",
       {"GET /cb?xsession_token=t3 HTTP/1.1\r\n\r\n"},
       false,
       "xsession_token=t3"},
      {"POST and HTTP/1.0",
       {"POST /cb?session_token=t4 HTTP/1.0\r\nContent-Length: 0\r\n\r\n"},
       false,
       "session_token=t4"},
      {"invalid UTF-8",
       {"GET /cb?session_token=\xff\xfeok HTTP/1.1\r\n\r\n"},
       false,
       "session_token=\xEF\xBF\xBD\xEF\xBF\xBDok"},
      {"split across two writes",
       {"GET /cb?session_to", "ken=t5 HTTP/1.1\r\n\r\n"},
       false,
       "session_token=t5"},
      {"only the first line counts",
       {"GET /cb HTTP/1.1\r\nReferer: /x?session_token=t6\r\n\r\n"},
       false,
       std::nullopt},
      {"protocol marker before the query", {"GET / HTTP/1.1?session_token=t7\r\n\r\n"}, false, std::nullopt},
  };
  std::size_t expected_events = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::uint16_t port = start_server();
    ASSERT_NE(port, 0);
    Client client(port);
    ASSERT_TRUE(client.connected());
    for (std::size_t i = 0; i < c.writes.size(); ++i) {
      // The pause gives the server time to read the first piece alone, so that it has to put the
      // request line together from two reads.
      if (i > 0) std::this_thread::sleep_for(100ms);
      client.send(c.writes[i]);
    }
    if (c.half_close) client.finish_sending();
    const std::string reply = client.reply();

    if (c.payload) {
      ++expected_events;
      EXPECT_EQ(reply, shell::auth_redirect_reply());
      // The count is the total over all cases so far, so this case's own payload is the last one
      // in the list.
      const auto payloads = callbacks(expected_events);
      ASSERT_EQ(payloads.size(), expected_events);
      EXPECT_EQ(payloads.back(), Json(*c.payload));
      EXPECT_TRUE(refused_soon(port)) << "the server stops after a valid callback";
    } else {
      EXPECT_EQ(reply, kNoContent);
      Client again(port);
      ASSERT_TRUE(again.connected()) << "the server keeps accepting";
      again.send("GET / HTTP/1.1\r\n\r\n");
      EXPECT_EQ(again.reply(), kNoContent);
    }
  }
  EXPECT_EQ(callbacks(expected_events).size(), expected_events) << "no event for the other requests";
}

TEST_F(AuthServerTest, ASilentConnectionIsClosedWithoutAReply) {
  const std::uint16_t port = start_server();
  Client silent(port);
  ASSERT_TRUE(silent.connected());
  // No request is sent and the test clock stands still at 0, so the server must give up by other
  // means, and within the 20 seconds after which reply() would return its failure mark instead of
  // "".
  EXPECT_EQ(silent.reply(), "");

  Client next(port);
  ASSERT_TRUE(next.connected()) << "the server goes on";
  next.send("GET /?a=1 HTTP/1.1\r\n\r\n");
  EXPECT_EQ(next.reply(), kNoContent);
}

TEST_F(AuthServerTest, ServersAreIndependent) {
  const std::uint16_t first = start_server();
  const std::uint16_t second = start_server();
  ASSERT_NE(first, second);

  Client callback(first);
  callback.send("GET /?session_token=one HTTP/1.1\r\n\r\n");
  EXPECT_EQ(callback.reply(), shell::auth_redirect_reply());
  EXPECT_TRUE(refused_soon(first));

  // The second callback goes out only once the first server refuses connections, which is why the
  // list below can expect a fixed order.
  Client other(second);
  ASSERT_TRUE(other.connected()) << "the second server still runs";
  other.send("GET /?session_token=two HTTP/1.1\r\n\r\n");
  EXPECT_EQ(other.reply(), shell::auth_redirect_reply());
  const auto payloads = callbacks(2);
  EXPECT_EQ(payloads, (std::vector<Json>{Json("session_token=one"), Json("session_token=two")}));
}

TEST_F(AuthServerTest, AConnectionThreadThatCannotStartEndsOnlyThatServer) {
  // Throws the error that std::thread gives when the system has no thread to spare. The exception
  // must end this server and go no further.
  const std::uint16_t failing = start_server([](std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  const std::uint16_t healthy = start_server();
  {
    Client client(failing);
    ASSERT_TRUE(client.connected());
    client.send("GET /?session_token=x HTTP/1.1\r\n\r\n");
    // Both an empty reply and the read-failure mark pass here, since closing a socket with unread
    // input can reset the connection.
    EXPECT_THAT(client.reply(), ::testing::Not(::testing::HasSubstr("HTTP/1.1"))) << "closed unanswered";
  }
  EXPECT_TRUE(refused_soon(failing));

  Client other(healthy);
  ASSERT_TRUE(other.connected());
  other.send("GET / HTTP/1.1\r\n\r\n");
  EXPECT_EQ(other.reply(), kNoContent) << "the process and the other servers carry on";
  EXPECT_TRUE(callbacks(0).empty());
}

TEST_F(AuthServerTest, TheServerEndsAtItsDeadline) {
  const std::uint16_t port = start_server();
  auto answered = [port] {
    Client client(port);
    client.send("GET / HTTP/1.1\r\n\r\n");
    return client.reply() == kNoContent;
  };
  // An answer shows the accept thread runs, so it has taken its deadline from the clock at 0.
  ASSERT_TRUE(answered());
  // 599 and 600 seconds take the deadline from both sides: at 599 a request is still answered,
  // while reaching 600 exactly is enough to end the server.
  clock_offset->store(std::chrono::duration_cast<std::chrono::nanoseconds>(599s).count());
  EXPECT_TRUE(answered()) << "still running a second before the deadline";
  clock_offset->store(std::chrono::duration_cast<std::chrono::nanoseconds>(600s).count());
  EXPECT_TRUE(refused_soon(port));
  EXPECT_TRUE(callbacks(0).empty());
}

TEST_F(AuthServerTest, TheCommandAnswersWithThePortOfARunningServer) {
  // The command starts its server without the fixture's clock, so TearDown can't end it. The valid
  // callback below does that, and the last check waits until it has happened.
  auto reply = program.invoke("start_auth_server");
  ASSERT_TRUE(reply.ok) << reply.value.dump();
  ASSERT_TRUE(reply.value.is_number_unsigned()) << reply.value.dump();
  const auto port = reply.value.get<std::uint16_t>();
  ASSERT_NE(port, 0);
  Client client(port);
  client.send("GET /auth/callback?session_token=s HTTP/1.1\r\n\r\n");
  EXPECT_EQ(client.reply(), shell::auth_redirect_reply());
  EXPECT_EQ(callbacks(1), (std::vector<Json>{Json("session_token=s")}));
  EXPECT_TRUE(refused_soon(port));
}

}  // namespace
}  // namespace quellary
