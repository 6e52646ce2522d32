#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/os/linux/unique_fd.h"
#include "platform/os/single_instance.h"

namespace quellary::platform {
namespace {

using Clock = std::chrono::steady_clock;

// More than any command line can carry; a longer message is not from our program.
constexpr std::uint32_t kMaxMessageBytes = 4 * 1024 * 1024;
constexpr char kAcknowledgement = '\x06';
constexpr char kDeclined = '\x15';
// How long one client has, from its connection, to send its whole hand-over.
constexpr std::chrono::seconds kServePatience{5};
// Clients heard at once; beyond that one that has said nothing makes room for the newest.
constexpr std::size_t kMaxClients = 16;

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

// Milliseconds left until `deadline` for poll(), at least 0.
int poll_wait(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, std::numeric_limits<int>::max()));
}

// Waits until `fd` is ready for `events` or the deadline passes.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int ready = ::poll(&p, 1, poll_wait(deadline));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
}

enum class Sent { all, failed, timed_out };

Sent send_all(int fd, std::string_view data, Clock::time_point deadline) {
  while (!data.empty()) {
    if (!wait_for(fd, POLLOUT, deadline)) return Clock::now() >= deadline ? Sent::timed_out : Sent::failed;
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (sent <= 0) return Sent::failed;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return Sent::all;
}

std::filesystem::path lock_path(const std::filesystem::path& dir, std::string_view identifier) {
  return dir / (std::string(identifier) + "-sim");
}

std::filesystem::path socket_path(const std::filesystem::path& dir, std::string_view identifier) {
  return dir / (std::string(identifier) + "-sic");
}

// One connection of a second start, read as its bytes come.
struct Client {
  UniqueFd fd;
  Clock::time_point deadline;
  HandOverFrameReader reader{kMaxMessageBytes};
  bool heard = false;  // sent a byte of its message
};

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
      std::deque<Client> clients;
      std::vector<pollfd> fds;
      for (;;) {
        const auto now = Clock::now();
        std::erase_if(clients, [&](const Client& c) { return c.deadline <= now; });
        fds.assign({{listener.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}});
        for (const auto& c : clients) fds.push_back({c.fd.get(), POLLIN, 0});
        const int wait = clients.empty() ? -1 : poll_wait(clients.front().deadline);
        if (::poll(fds.data(), fds.size(), wait) < 0) {
          if (errno == EINTR) continue;
          return;
        }
        if (fds[1].revents != 0) return;
        // The clients first: accepting may drop the oldest, which would shift them.
        std::vector<bool> done(clients.size(), false);
        for (std::size_t i = 0; i < clients.size(); ++i) {
          if (fds[i + 2].revents != 0) done[i] = serve(clients[i]);
        }
        for (std::size_t i = clients.size(); i-- > 0;) {
          if (done[i]) clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (fds[0].revents & POLLIN) accept_all(clients);
      }
    } catch (...) {
      // The instance keeps running without hearing later starts.
    }
  }

  void accept_all(std::deque<Client>& clients) {
    for (;;) {
      UniqueFd fd(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (!fd.valid()) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // none left (EAGAIN), or out of descriptors until a client goes
      }
      if (!peer_is_this_user(fd.get())) continue;
      Client client{std::move(fd), Clock::now() + kServePatience};
      // A second start sends its whole message as soon as it is connected: most often it is here already.
      if (serve(client)) continue;
      if (clients.size() >= kMaxClients) make_room(clients);
      clients.push_back(std::move(client));
    }
  }

  // Every place is taken. Whoever has sent their message since is served and goes; if nobody has, the client
  // silent the longest is dropped, so that connections that never speak cannot keep out one that does.
  void make_room(std::deque<Client>& clients) {
    std::erase_if(clients, [&](Client& c) { return serve(c); });
    if (clients.size() < kMaxClients) return;
    const auto silent = std::ranges::find_if(clients, [](const Client& c) { return !c.heard; });
    clients.erase(silent != clients.end() ? silent : clients.begin());
  }

  // Reads what the client sent so far; true when it is done with (answered, broken or gone).
  bool serve(Client& client) {
    char buffer[64 * 1024];
    for (;;) {
      const ssize_t got = ::recv(client.fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
      if (got <= 0) return true;
      client.heard = true;
      const auto state = client.reader.add(std::string_view(buffer, static_cast<std::size_t>(got)));
      if (state == HandOverFrameReader::State::broken) return true;
      if (state == HandOverFrameReader::State::complete) break;
    }
    bool handled = false;
    try {
      handled = receiver(*client.reader.hand_over());
    } catch (...) {
    }
    // One byte into an empty socket buffer: it never has to wait.
    const char answer = handled ? kAcknowledgement : kDeclined;
    (void)::send(client.fd.get(), &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    return true;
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
    UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC));
    if (listener.valid() && wake.valid() &&
        ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
      ::chmod(impl->socket.c_str(), 0600);
      if (::listen(listener.get(), 32) == 0) {
        impl->listener = std::move(listener);
        impl->wake = std::move(wake);
        InstanceGuard::Impl* raw = impl.get();
        try {
          impl->thread = std::thread([raw] { raw->listen_loop(); });
        } catch (const std::system_error&) {
          // Without the thread this instance still holds the lock; later starts then end with an error.
        }
      } else {
        ::unlink(impl->socket.c_str());
      }
    }
  }
  claim.guard = std::make_unique<InstanceGuard>(std::move(impl));
  return claim;
}

HandOverOutcome hand_over_to_running_instance(const std::filesystem::path& dir, std::string_view identifier,
                                              const HandOver& hand_over, std::chrono::milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  auto address = socket_address(socket_path(dir, identifier));
  if (!address) return HandOverOutcome::unreachable;
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return HandOverOutcome::unreachable;
  set_timeouts(fd.get(), patience);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    // A full queue holds the connection until the send time-out; then the system says EAGAIN.
    if (errno == EAGAIN || errno == EINPROGRESS || errno == ETIMEDOUT) return HandOverOutcome::timed_out;
    return HandOverOutcome::unreachable;
  }
  // Only an instance of the same user may receive the arguments: they can carry a session token.
  if (!peer_is_this_user(fd.get())) return HandOverOutcome::unreachable;
  switch (send_all(fd.get(), frame_hand_over(hand_over), deadline)) {
    case Sent::all:
      break;
    case Sent::failed:
      return HandOverOutcome::unreachable;
    case Sent::timed_out:
      return HandOverOutcome::timed_out;
  }
  for (;;) {
    if (!wait_for(fd.get(), POLLIN, deadline)) return HandOverOutcome::timed_out;
    char answer = 0;
    const ssize_t got = ::recv(fd.get(), &answer, 1, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return HandOverOutcome::unreachable;
    if (answer == kAcknowledgement) return HandOverOutcome::handled;
    return HandOverOutcome::declined;
  }
}

}  // namespace quellary::platform
