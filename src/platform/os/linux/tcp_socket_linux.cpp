/*
 * Wraps IPv4 stream sockets in two move-only owners whose destructors close the descriptor. A
 * listener is bound to loopback, can be asked for its port, and hands out connections from accept.
 * Reads wait in poll against a deadline, while writes loop in send without one. Set-up calls and
 * writes fail with the errno text; reads and accepts report just an outcome.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/os/os_error.h"
#include "platform/os/tcp_socket.h"

namespace quellary::platform {
namespace {

void close_fd(int fd) {
  if (fd >= 0) ::close(fd);
}

// Reads the present flags first and changes one bit, so the other status flags keep their values.
base::Status set_nonblocking_flag(int fd, bool nonblocking) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return base::make_error(last_os_error_text());
  const int wanted = nonblocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (::fcntl(fd, F_SETFL, wanted) < 0) return base::make_error(last_os_error_text());
  return {};
}

}  // namespace

TcpConnection::TcpConnection(TcpConnection&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept {
  // The inner exchange empties the source first. On self-move that leaves -1 to close, so the
  // connection keeps its descriptor.
  close_fd(std::exchange(fd_, std::exchange(other.fd_, -1)));
  return *this;
}
TcpConnection::~TcpConnection() { close_fd(fd_); }

base::Status TcpConnection::set_blocking() { return set_nonblocking_flag(fd_, false); }

TcpConnection::ReadOutcome TcpConnection::read_some(char* buffer, std::size_t size,
                                                    std::chrono::milliseconds timeout) {
  pollfd waiting{fd_, POLLIN, 0};
  // Fixed once, so that interrupted waits and retries use up the same allowance instead of
  // starting it afresh.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The cast drops fractions: less than one millisecond left counts as timed out, and a zero
    // timeout returns here without looking for data.
    if (left.count() <= 0) return {ReadEnd::timed_out, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return {ReadEnd::failed, 0};
    if (ready == 0) return {ReadEnd::timed_out, 0};
    const ssize_t n = ::recv(fd_, buffer, size, 0);
    if (n > 0) return {ReadEnd::data, static_cast<std::size_t>(n)};
    if (n == 0) return {ReadEnd::closed, 0};
    // A wake-up that brought no data goes back to poll for the time left.
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
    return {ReadEnd::failed, 0};
  }
}

base::Status TcpConnection::write_all(std::string_view bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // If 10 bytes are due and 4 go out, the next pass sends 6 from offset 4. MSG_NOSIGNAL makes a
    // vanished peer an EPIPE error instead of a SIGPIPE.
    const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::make_error(last_os_error_text());
    }
    sent += static_cast<std::size_t>(n);
  }
  return {};
}

base::Result<TcpListener> TcpListener::bind_loopback() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return base::make_error(last_os_error_text());
  // Takes ownership before bind or listen can fail, so the early return closes the socket, after
  // the error text has been built from errno.
  TcpListener listener(fd);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 128) != 0)
    return base::make_error(last_os_error_text());
  return listener;
}

TcpListener::TcpListener(TcpListener&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
TcpListener& TcpListener::operator=(TcpListener&& other) noexcept {
  close_fd(std::exchange(fd_, std::exchange(other.fd_, -1)));
  return *this;
}
TcpListener::~TcpListener() { close_fd(fd_); }

base::Result<std::uint16_t> TcpListener::local_port() const {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return base::make_error(last_os_error_text());
  return ntohs(address.sin_port);
}

base::Status TcpListener::set_nonblocking() { return set_nonblocking_flag(fd_, true); }

TcpListener::AcceptOutcome TcpListener::accept() {
  for (;;) {
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return {AcceptEnd::connection, TcpConnection(fd)};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {AcceptEnd::would_block, std::nullopt};
    return {AcceptEnd::failed, std::nullopt};
  }
}

}  // namespace quellary::platform
