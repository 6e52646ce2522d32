#include "framework/gtk/local_file_server.h"

#include <gio/gio.h>

#include <utility>

#include "framework/command.h"
#include "framework/gtk/file_part_stream.h"
#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/secret_token.h"

namespace fw::gtk {
namespace {

// Enough for the media element's few parallel reads; more callers wait for a free one.
constexpr int kMaxConnections = 8;
constexpr std::size_t kMaxHeadSize = 16 * 1024;
// A caller that stops reading (a paused player) or never sends its request is let go after this; the
// player asks again with a Range when it needs more.
constexpr guint kIdleSeconds = 30;

using GErrorPtr = std::unique_ptr<GError, ReleaseWith<g_error_free>>;

struct Served {
  std::shared_ptr<const LocalFiles> files;
  std::string token;
  std::uint16_t port = 0;
};

LocalFileAnswer bad_request() {
  LocalFileAnswer answer;
  answer.status = 400;
  answer.reason = "Bad Request";
  answer.headers = {{"Content-Length", "0"}};
  return answer;
}

void send_answer(GOutputStream* out, LocalFileAnswer answer) {
  std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " " + answer.reason + "\r\n";
  for (const auto& [name, value] : answer.headers) head += name + ": " + value + "\r\n";
  // One request per connection: a seek is a new request on a new connection anyway.
  head += "Connection: close\r\n\r\n";
  if (!answer.file.valid()) head += answer.text;
  if (!g_output_stream_write_all(out, head.data(), head.size(), nullptr, nullptr, nullptr)) return;
  if (!answer.file.valid()) return;
  auto body = file_part_stream(std::move(answer.file), answer.offset, answer.length);
  // A caller that hangs up mid-way simply ends the copy.
  g_output_stream_splice(out, body.get(), G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE, nullptr, nullptr);
}

void serve(GSocketConnection* connection, const Served& served) {
  g_socket_set_timeout(g_socket_connection_get_socket(connection), kIdleSeconds);
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));

  std::string received;
  std::size_t head_end = std::string::npos;
  char buffer[4096];
  while ((head_end = received.find("\r\n\r\n")) == std::string::npos) {
    if (received.size() > kMaxHeadSize) {
      send_answer(out, bad_request());
      return;
    }
    const gssize got = g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr);
    if (got <= 0) return;  // gone, or silent for too long
    received.append(buffer, static_cast<std::size_t>(got));
  }
  const auto head = parse_request_head(std::string_view(received).substr(0, head_end));
  if (!head) {
    send_answer(out, bad_request());
    return;
  }
  if (!loopback_caller_allowed(*head, served.port)) {
    send_answer(out, refuse_caller(head->method));
    return;
  }
  send_answer(out, served.files->answer(head->method, loopback_address_path(head->target, served.token),
                                        head->header("range")));
}

// Runs on a thread of the service's pool.
gboolean on_run(GThreadedSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  try {
    serve(connection, *static_cast<const Served*>(data));
  } catch (...) {
    // Nothing to tell anyone: the caller sees the connection close.
  }
  g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
  return TRUE;
}

}  // namespace

std::optional<std::filesystem::path> loopback_address_path(std::string_view target, std::string_view token) {
  if (token.empty()) return std::nullopt;
  target = target.substr(0, target.find_first_of("?#"));
  const std::string prefix = std::string("/").append(token).append("/");
  if (target.size() < prefix.size() || !same_text(target.substr(0, prefix.size()), prefix))
    return std::nullopt;
  return decode_local_path(target.substr(prefix.size()));
}

bool loopback_caller_allowed(const HttpRequestHead& head, std::uint16_t port) {
  const auto host = head.header("host");
  const std::string suffix = std::string(":").append(std::to_string(port));
  if (!host || (*host != "127.0.0.1" + suffix && *host != "localhost" + suffix)) return false;
  const auto origin = head.header("origin");
  return !origin || *origin == kLocalOrigin;
}

struct LocalFileServer::Listener {
  GObjectPtr<GSocketService> service;

  ~Listener() {
    if (!service) return;
    g_socket_service_stop(service.get());
    g_socket_listener_close(G_SOCKET_LISTENER(service.get()));
  }
};

LocalFileServer::LocalFileServer(std::unique_ptr<Listener> listener, std::string base)
    : listener_(std::move(listener)), base_(std::move(base)) {}

LocalFileServer::~LocalFileServer() = default;

Result<std::unique_ptr<LocalFileServer>> LocalFileServer::start(std::shared_ptr<const LocalFiles> files) {
  auto token = random_token();
  if (!token)
    return make_error("No random token for the local file endpoint: the system gave no random bytes");

  auto listener = std::make_unique<Listener>();
  listener->service = adopt(g_threaded_socket_service_new(kMaxConnections));
  auto loopback = adopt(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
  auto address = adopt(g_inet_socket_address_new(loopback.get(), 0));
  GSocketAddress* effective = nullptr;
  GError* raw_error = nullptr;
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(listener->service.get()), address.get(),
                                     G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr, &effective,
                                     &raw_error)) {
    GErrorPtr error(raw_error);
    return make_error(std::string("The local file endpoint cannot listen on the loopback interface: ") +
                      (error ? error->message : "unknown error"));
  }
  auto bound = adopt(effective);
  const auto port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound.get()));

  auto served = std::make_unique<Served>(Served{std::move(files), *token, port});
  g_signal_connect_data(
      listener->service.get(), "run", G_CALLBACK(on_run), served.release(),
      [](gpointer data, GClosure*) { std::unique_ptr<Served>(static_cast<Served*>(data)).reset(); },
      GConnectFlags{});
  g_socket_service_start(listener->service.get());

  std::string base = "http://127.0.0.1:" + std::to_string(port) + "/" + *token + "/";
  return std::make_unique<LocalFileServer>(std::move(listener), std::move(base));
}

}  // namespace fw::gtk
