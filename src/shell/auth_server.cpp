#include "shell/auth_server.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/os/os_error.h"
#include "platform/os/tcp_socket.h"
#include "platform/text/utf8.h"
#include "shell/ui_events.h"

#ifndef QUELLARY_SERVICE_WEB_ORIGIN
#error "QUELLARY_SERVICE_WEB_ORIGIN, the service's web origin, is a build setting"
#endif

namespace quellary::shell {
namespace {

using platform::TcpConnection;
using platform::TcpListener;

constexpr std::size_t kRequestBufferSize = 8192;
constexpr std::string_view kTokenMarker = "session_token=";
constexpr std::string_view kProtocolMarker = " HTTP";
constexpr std::string_view kSuccessPath = "/auth/desktop-success";

using CallbackFlag = std::shared_ptr<std::atomic<bool>>;

// Reads until the first line is complete, the buffer is full, the peer stops sending or the time is up, so
// that a request line that arrives in pieces is judged whole. Returns the bytes read (possibly none).
std::string read_request_head(TcpConnection& connection, std::chrono::milliseconds timeout) {
  std::vector<char> buffer(kRequestBufferSize, 0);
  std::size_t filled = 0;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (filled < buffer.size()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    const auto outcome = connection.read_some(buffer.data() + filled, buffer.size() - filled, left);
    if (outcome.end != TcpConnection::ReadEnd::data) break;
    const bool line_complete = std::memchr(buffer.data() + filled, '\n', outcome.count) != nullptr;
    filled += outcome.count;
    if (line_complete) break;
  }
  return std::string(buffer.data(), filled);
}

void handle_auth_connection(TcpConnection connection, fw::AppHandle app, CallbackFlag callback_received,
                            std::chrono::milliseconds read_timeout) {
  try {
    (void)connection.set_blocking();
    const std::string request = read_request_head(connection, read_timeout);
    if (request.empty()) return;  // closed, failed or silent: no reply

    // The query carries the session token: it is handed on, never written to any log.
    if (auto query = session_callback_query(platform::utf8_lossy(request))) {
      emit_ui_event(app, events::kDesktopAuthCallback, std::move(*query));
      (void)connection.write_all(auth_redirect_reply());
      callback_received->store(true);
    } else {
      (void)connection.write_all(auth_no_content_reply());
    }
  } catch (...) {
    // A connection that cannot be served is closed; the server goes on.
  }
}

void run_auth_accept_loop(TcpListener listener, fw::AppHandle app, AuthServerOptions options) {
  try {
    auto callback_received = std::make_shared<std::atomic<bool>>(false);
    const auto deadline = options.now() + options.lifetime;
    for (;;) {
      if (callback_received->load()) break;
      if (options.now() >= deadline) break;
      auto outcome = listener.accept();
      if (outcome.end == TcpListener::AcceptEnd::connection) {
        // A thread that cannot be started ends this server (the listener closes below), not the process.
        options.start_connection_thread(
            [connection = std::make_shared<TcpConnection>(std::move(*outcome.connection)), app,
             callback_received, read_timeout = options.read_timeout] {
              handle_auth_connection(std::move(*connection), app, callback_received, read_timeout);
            });
        continue;
      }
      if (outcome.end == TcpListener::AcceptEnd::would_block) {
        std::this_thread::sleep_for(options.idle_poll);
        continue;
      }
      break;
    }
  } catch (...) {
    // Whatever ended the loop, the listener closes as the thread ends.
  }
}

}  // namespace

std::string_view service_web_origin() { return QUELLARY_SERVICE_WEB_ORIGIN; }

std::string auth_redirect_reply() {
  return "HTTP/1.1 302 Found\r\nLocation: " + std::string(service_web_origin()) + std::string(kSuccessPath) +
         "\r\nConnection: close\r\n\r\n";
}

std::string auth_no_content_reply() { return "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n"; }

std::optional<std::string> session_callback_query(std::string_view request_text) {
  std::string_view line = request_text;
  if (const auto line_feed = line.find('\n'); line_feed != std::string_view::npos) {
    line = line.substr(0, line_feed);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  const auto question = line.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  auto end = line.rfind(kProtocolMarker);
  if (end == std::string_view::npos) end = line.size();
  // The last protocol marker before the "?": no query can be cut out, so the request is not a callback.
  if (end <= question) return std::nullopt;
  const auto query = line.substr(question + 1, end - question - 1);
  if (query.find(kTokenMarker) == std::string_view::npos) return std::nullopt;
  return std::string(query);
}

fw::Result<std::uint16_t> start_auth_server(const fw::AppHandle& app, AuthServerOptions options) {
  auto listener = TcpListener::bind_loopback();
  if (!listener) return fw::make_error(listener.error());
  const auto port = listener->local_port();
  if (!port) return fw::make_error(port.error());
  if (auto switched = listener->set_nonblocking(); !switched) return fw::make_error(switched.error());
  try {
    std::thread(run_auth_accept_loop, std::move(listener).value(), app, std::move(options)).detach();
  } catch (const std::system_error& e) {
    return fw::make_error(platform::os_error_text(e.code()));
  }
  return *port;
}

}  // namespace quellary::shell
