/*
 * Runs an HTTP server on a thread of its own and streams local files from it. start() makes the
 * token, launches the thread and waits until the thread reports its port or an error. Each request
 * then goes through handle, which checks the caller, turns the address into a path, asks
 * LocalFiles and passes the answer to send_answer. A file goes out piece by piece, each written
 * piece prompting the next. Destroying the Runner quits the loop and joins the thread.
 */
#include "framework/gtk/local_file_server.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <new>
#include <thread>
#include <utility>

#include "framework/command.h"
#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/secret_token.h"

namespace fw::gtk {
namespace {

using GErrorPtr = std::unique_ptr<GError, ReleaseWith<g_error_free>>;

// What one answer sends at a time: large enough that a recording goes in few writes, small enough that a
// paused player holds little.
constexpr std::size_t kPiece = 512 * 1024;

// What the handler needs for each request. The server owns it through the destroy function given
// with the handler, and it is used on the server's thread.
struct Served {
  std::shared_ptr<const LocalFiles> files;
  std::string token;
  std::uint16_t port = 0;
};

// The part of a file that an answer still has to send, read piece by piece as libsoup writes the last one.
struct FilePart {
  quellary::platform::UniqueFd file;
  std::uint64_t offset = 0;
  std::uint64_t remaining = 0;

  // The next piece, or nothing at the end (also when the file got shorter, or a read failed: the caller then
  // sees the answer end early, which it can tell from the length it was promised).
  GBytes* next() {
    if (remaining == 0) return nullptr;
    // With 1,200,000 bytes remaining, the pieces are 524,288, 524,288 and 151,424 bytes.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kPiece));
    auto* buffer = static_cast<char*>(g_try_malloc(want));
    if (!buffer) return nullptr;
    ssize_t got;
    do {
      // The read names its own offset and may return less than asked; the counters below advance
      // by what arrived, so the next piece continues exactly there.
      got = ::pread(file.get(), buffer, want, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
      g_free(buffer);
      // Makes the end final: a later call returns at the first check instead of reading again.
      remaining = 0;
      return nullptr;
    }
    offset += static_cast<std::uint64_t>(got);
    remaining -= static_cast<std::uint64_t>(got);
    return g_bytes_new_take(buffer, static_cast<gsize>(got));
  }
};

constexpr const char* kPartKey = "quellary-file-part";

// Called once directly for the first piece and then by "wrote-chunk" for each later one. Appending
// a single piece per call keeps the amount in memory near kPiece; completing the body tells
// libsoup that no more will come.
void send_next_piece(SoupServerMessage* message) {
  auto* part = static_cast<FilePart*>(g_object_get_data(G_OBJECT(message), kPartKey));
  SoupMessageBody* body = soup_server_message_get_response_body(message);
  GBytes* piece = part ? part->next() : nullptr;
  if (piece) {
    soup_message_body_append_bytes(body, piece);
    g_bytes_unref(piece);
  } else {
    soup_message_body_complete(body);
  }
}

void send_answer(SoupServerMessage* message, LocalFileAnswer answer, bool head) {
  soup_server_message_set_status(message, static_cast<guint>(answer.status), answer.reason.c_str());
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  for (const auto& [name, value] : answer.headers) {
    if (g_ascii_strcasecmp(name.c_str(), "Content-Length") == 0) continue;  // libsoup's to write
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  SoupMessageBody* body = soup_server_message_get_response_body(message);
  if (!answer.file.valid()) {
    if (!head) soup_message_body_append(body, SOUP_MEMORY_COPY, answer.text.data(), answer.text.size());
    // A HEAD answer has no body to measure, so the length it announces is taken from the answer's
    // own header.
    if (const std::string* length = answer.header("Content-Length")) {
      soup_message_headers_set_content_length(headers, g_ascii_strtoll(length->c_str(), nullptr, 10));
    }
    return;
  }
  // The file is sent as libsoup asks for more, so that a long recording is never held whole.
  soup_message_headers_set_content_length(headers, static_cast<goffset>(answer.length));
  // Without this libsoup would keep the pieces already written, and the whole file would pile up
  // in memory.
  soup_message_body_set_accumulate(body, FALSE);
  auto* part =
      std::make_unique<FilePart>(FilePart{std::move(answer.file), answer.offset, answer.length}).release();
  // The message now owns the part: when the message goes, also after a broken connection, the part
  // is deleted and its file closed.
  g_object_set_data_full(G_OBJECT(message), kPartKey, part,
                         [](gpointer p) { delete static_cast<FilePart*>(p); });
  g_signal_connect(message, "wrote-chunk", G_CALLBACK(send_next_piece), nullptr);
  send_next_piece(message);
}

void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
  try {
    const auto& served = *static_cast<const Served*>(data);
    const std::string_view method = soup_server_message_get_method(message);
    SoupMessageHeaders* request = soup_server_message_get_request_headers(message);
    const bool head = method == "HEAD";
    if (!loopback_caller_allowed(request, served.port)) {
      send_answer(message, refuse_caller(method), head);
      return;
    }
    send_answer(message,
                served.files->answer(method, loopback_address_path(path ? path : "", served.token), request),
                head);
  } catch (...) {
    // An exception must not pass through libsoup's C frames, so it ends here as a plain 500.
    soup_server_message_set_status(message, SOUP_STATUS_INTERNAL_SERVER_ERROR, nullptr);
  }
}

}  // namespace

std::optional<std::filesystem::path> loopback_address_path(std::string_view path, std::string_view token) {
  // An empty token would make the prefix "//", which anyone could supply.
  if (token.empty()) return std::nullopt;
  const std::string prefix = std::string("/").append(token).append("/");
  // With token "ab" the prefix is "/ab/", and "/ab//home/u/a.ogg" yields "/home/u/a.ogg". A path
  // that stops at the prefix is refused here, so `rest` below has a first character to look at.
  if (path.size() <= prefix.size() || !same_text(path.substr(0, prefix.size()), prefix)) return std::nullopt;
  const std::string_view rest = path.substr(prefix.size());
  if (rest.front() != '/' || rest.find('\0') != std::string_view::npos) return std::nullopt;
  return std::filesystem::path(std::string(rest));
}

bool loopback_caller_allowed(SoupMessageHeaders* request, std::uint16_t port) {
  const char* host = request ? soup_message_headers_get_one(request, "Host") : nullptr;
  const std::string suffix = std::string(":").append(std::to_string(port));
  if (!host || (host != "127.0.0.1" + suffix && host != "localhost" + suffix)) return false;
  const char* origin = soup_message_headers_get_one(request, "Origin");
  return !origin || origin == kLocalOrigin;
}

// The server's thread and its main context: libsoup's server answers from the context it was made in.
struct LocalFileServer::Runner {
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  std::thread thread;

  ~Runner() {
    // The loop is quit through its context, then the thread is joined, and only then are the
    // references dropped, because the thread uses both as plain pointers. `loop` is null after a
    // failed listen, which skips the quit.
    if (loop) {
      g_main_context_invoke(
          context,
          [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
          },
          loop);
    }
    if (thread.joinable()) thread.join();
    if (loop) g_main_loop_unref(loop);
    if (context) g_main_context_unref(context);
  }
};

LocalFileServer::LocalFileServer(std::unique_ptr<Runner> runner, std::string base)
    : runner_(std::move(runner)), base_(std::move(base)) {}

// Defined here because the header only declares Runner, and the unique_ptr needs the full type to
// delete it.
LocalFileServer::~LocalFileServer() = default;

Result<std::unique_ptr<LocalFileServer>> LocalFileServer::start(std::shared_ptr<const LocalFiles> files) {
  auto token = random_token();
  if (!token)
    return make_error("No random token for the local file endpoint: the system gave no random bytes");

  auto runner = std::make_unique<Runner>();
  runner->context = g_main_context_new();
  runner->loop = g_main_loop_new(runner->context, FALSE);
  std::promise<Result<std::uint16_t>> listening;
  auto port = listening.get_future();
  try {
    // `listening` is captured by reference, which holds because start() waits on its future before
    // it returns. The token is copied, as the base address needs it afterwards.
    runner->thread = std::thread([context = runner->context, loop = runner->loop, files = std::move(files),
                                  token = *token, &listening]() mutable {
      // libsoup attaches its sources to the thread's default context, so this must come before the
      // server is made.
      g_main_context_push_thread_default(context);
      {
        auto server = adopt(soup_server_new("server-header", nullptr, nullptr));
        GError* raw_error = nullptr;
        auto loopback = adopt(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
        // Port 0 lets the system choose a free one; the number is read back from the server's
        // addresses below.
        auto address = adopt(g_inet_socket_address_new(loopback.get(), 0));
        if (!soup_server_listen(server.get(), address.get(), SoupServerListenOptions{}, &raw_error)) {
          GErrorPtr error(raw_error);
          listening.set_value(
              make_error(std::string("The local file endpoint cannot listen on the loopback interface: ") +
                         (error ? error->message : "unknown error")));
          g_main_context_pop_thread_default(context);
          return;
        }
        GSList* uris = soup_server_get_uris(server.get());
        const std::uint16_t bound =
            uris ? static_cast<std::uint16_t>(g_uri_get_port(static_cast<GUri*>(uris->data)))
                 : std::uint16_t{0};
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        auto served = std::make_unique<Served>(Served{std::move(files), std::move(token), bound});
        soup_server_add_handler(server.get(), nullptr, handle, served.release(),
                                [](gpointer p) { delete static_cast<Served*>(p); });
        // Sent only after the handler is in place, so start() does not give out an address that
        // has none behind it.
        listening.set_value(bound);
        g_main_loop_run(loop);
        soup_server_disconnect(server.get());
      }
      g_main_context_pop_thread_default(context);
    });
  } catch (const std::system_error& e) {
    return make_error(std::string("The local file endpoint has no thread: ") + e.what());
  }
  auto bound = port.get();
  if (!bound) {
    // The thread has reported its failure and is about to end. Joining first keeps the loop alive
    // for as long as the thread may touch it; the context is left to ~Runner.
    runner->thread.join();
    g_main_loop_unref(std::exchange(runner->loop, nullptr));
    return Error{bound.error()};
  }
  std::string base = "http://127.0.0.1:" + std::to_string(*bound) + "/" + *token + "/";
  return std::make_unique<LocalFileServer>(std::move(runner), std::move(base));
}

}  // namespace fw::gtk
