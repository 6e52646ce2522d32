#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/os/linux/unique_fd.h"
#include "platform/os/single_instance.h"

namespace quellary::platform {
namespace {

// More than any command line can carry; a longer message is not from our program.
constexpr std::uint32_t kMaxMessageBytes = 4 * 1024 * 1024;
constexpr char kAcknowledgement = '\x06';
constexpr std::chrono::seconds kServePatience{5};

std::optional<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

bool peer_is_this_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

void set_timeouts(int fd, std::chrono::milliseconds patience) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(patience.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((patience.count() % 1000) * 1000);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool read_exactly(int fd, char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t got = ::recv(fd, data, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

// On the wire: the message's length (4 bytes, little-endian), then the encoded hand-over.
std::string frame(const HandOver& hand_over) {
  const std::string body = encode_hand_over(hand_over);
  std::string out;
  const auto size = static_cast<std::uint32_t>(body.size());
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((size >> shift) & 0xFF));
  return out + body;
}

std::filesystem::path lock_path(const std::filesystem::path& dir, std::string_view identifier) {
  return dir / (std::string(identifier) + "-sim");
}

std::filesystem::path socket_path(const std::filesystem::path& dir, std::string_view identifier) {
  return dir / (std::string(identifier) + "-sic");
}

}  // namespace

struct InstanceGuard::Impl {
  UniqueFd lock;
  UniqueFd listener;
  UniqueFd wake;
  std::filesystem::path socket;
  HandOverReceiver receiver;
  std::thread thread;

  ~Impl() {
    if (thread.joinable()) {
      const std::uint64_t one = 1;
      (void)!::write(wake.get(), &one, sizeof one);
      thread.join();
    }
    if (listener.valid()) ::unlink(socket.c_str());
  }

  void listen_loop() {
    try {
      for (;;) {
        pollfd fds[2] = {{listener.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
          if (errno == EINTR) continue;
          return;
        }
        if (fds[1].revents != 0) return;
        if (fds[0].revents & POLLIN) {
          UniqueFd client(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
          if (client.valid()) serve(client.get());
        }
      }
    } catch (...) {
      // The instance keeps running without hearing later starts.
    }
  }

  void serve(int fd) {
    if (!peer_is_this_user(fd)) return;
    set_timeouts(fd, kServePatience);
    char size_bytes[4];
    if (!read_exactly(fd, size_bytes, sizeof size_bytes)) return;
    std::uint32_t size = 0;
    for (int i = 0; i < 4; ++i)
      size |= static_cast<std::uint32_t>(static_cast<unsigned char>(size_bytes[i])) << (8 * i);
    if (size > kMaxMessageBytes) return;
    std::string body(size, '\0');
    if (!read_exactly(fd, body.data(), body.size())) return;
    auto hand_over = decode_hand_over(body);
    if (!hand_over) return;
    bool handled = false;
    try {
      handled = receiver(std::move(*hand_over));
    } catch (...) {
    }
    if (handled) (void)write_all(fd, &kAcknowledgement, 1);
  }
};

InstanceGuard::InstanceGuard(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
InstanceGuard::~InstanceGuard() = default;

InstanceClaim claim_instance(const std::filesystem::path& dir, std::string_view identifier,
                             HandOverReceiver receiver) {
  InstanceClaim claim;
  UniqueFd lock(::open(lock_path(dir, identifier).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock.valid()) return claim;
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    claim.another_runs = errno == EWOULDBLOCK;
    return claim;
  }
  auto impl = std::make_unique<InstanceGuard::Impl>();
  impl->lock = std::move(lock);
  impl->socket = socket_path(dir, identifier);
  impl->receiver = std::move(receiver);

  // Holding the lock, whatever is left at the socket's path is from an instance that has ended.
  auto address = socket_address(impl->socket);
  if (address) {
    ::unlink(impl->socket.c_str());
    UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC));
    if (listener.valid() && wake.valid() &&
        ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
      ::chmod(impl->socket.c_str(), 0600);
      if (::listen(listener.get(), 8) == 0) {
        impl->listener = std::move(listener);
        impl->wake = std::move(wake);
        InstanceGuard::Impl* raw = impl.get();
        try {
          impl->thread = std::thread([raw] { raw->listen_loop(); });
        } catch (const std::system_error&) {
          // Without the thread this instance still holds the lock; later starts then run on their own.
        }
      } else {
        ::unlink(impl->socket.c_str());
      }
    }
  }
  claim.guard = std::make_unique<InstanceGuard>(std::move(impl));
  return claim;
}

bool hand_over_to_running_instance(const std::filesystem::path& dir, std::string_view identifier,
                                   const HandOver& hand_over, std::chrono::milliseconds patience) {
  auto address = socket_address(socket_path(dir, identifier));
  if (!address) return false;
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return false;
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) return false;
  // Only an instance of the same user may receive the arguments: they can carry a session token.
  if (!peer_is_this_user(fd.get())) return false;
  set_timeouts(fd.get(), patience);
  const std::string message = frame(hand_over);
  if (!write_all(fd.get(), message.data(), message.size())) return false;
  char answer = 0;
  return read_exactly(fd.get(), &answer, 1) && answer == kAcknowledgement;
}

}  // namespace quellary::platform
