/*
 * Serves fixed answers to HTTP clients under test from a background thread. The constructor binds
 * and listens before it starts the thread, so the port is known and connections are queued as soon
 * as the object exists. The thread takes one connection at a time, reads the request head, looks
 * up the path and sends the answer. The answers and the list of requested paths are shared with
 * the test's thread under one mutex.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace quellary::testing {

// A small HTTP/1.1 server on 127.0.0.1 that answers GET requests with fixed answers by path. Each connection
// gets one answer and is then closed; an unknown path gets 404.
class LoopbackHttpServer {
 public:
  struct Answer {
    int status = 200;
    std::string body = {};
    // false: no Content-Length; the end of the body is the end of the connection.
    bool content_length = true;
    // Sent in this order, and a name may occur more than once.
    std::vector<std::pair<std::string, std::string>> headers = {};
  };

  // The port is left at 0, so the system picks a free one and servers can run side by side.
  LoopbackHttpServer() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // getsockname overwrites the address with the bound one, which is where the chosen port is
    // read from.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      // Saved first, since close may change errno. The destructor doesn't run when a constructor
      // throws, so the socket is closed here.
      const int error = errno;
      ::close(fd_);
      throw std::system_error(error, std::generic_category(), "bind");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve_loop(); });
  }
  ~LoopbackHttpServer() {
    // The flag comes first, or join would wait forever; the socket is closed only once the thread
    // no longer polls it. A connection in progress is finished first, so this can take a while.
    stopping_.store(true);
    thread_.join();
    ::close(fd_);
  }
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  // May be called while the server runs; a second answer for the same path replaces the first.
  void serve(const std::string& path, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(answer);
  }
  void serve(const std::string& path, std::string body) { serve(path, Answer{200, std::move(body)}); }

  std::uint16_t port() const { return port_; }
  std::string url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  // A copy in order of arrival, with repeats and with paths that got 404.
  std::vector<std::string> requested_paths() const {
    std::lock_guard lock(mutex_);
    return requested_;
  }

 private:
  void serve_loop() {
    while (!stopping_.load()) {
      pollfd waiting{fd_, POLLIN, 0};
      // The 50 ms limit is how soon an idle server notices that it should stop.
      if (::poll(&waiting, 1, 50) <= 0) continue;
      const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      answer(connection);
      ::close(connection);
    }
  }

  void answer(int connection) {
    std::string request;
    char buffer[4096];
    // The head may arrive in pieces, so it reads until the blank line that ends it.
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd readable{connection, POLLIN, 0};
      // A client that stays silent for 5 s is dropped without an answer, and its path isn't
      // recorded.
      if (::poll(&readable, 1, 5000) <= 0) return;
      const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    // "GET /path HTTP/1.1"
    const auto first_space = request.find(' ');
    const auto second_space = request.find(' ', first_space + 1);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so this takes 2 characters from position 4:
    // "/a".
    const std::string path = request.substr(first_space + 1, second_space - first_space - 1);
    Answer found{404, "not here"};
    {
      // Held only while the answer is copied, so a slow client doesn't block serve().
      std::lock_guard lock(mutex_);
      requested_.push_back(path);
      if (auto it = answers_.find(path); it != answers_.end()) found = it->second;
    }
    std::string head = "HTTP/1.1 " + std::to_string(found.status) + " " + reason(found.status) + "\r\n";
    for (const auto& [name, value] : found.headers) head += name + ": " + value + "\r\n";
    if (found.content_length) head += "Content-Length: " + std::to_string(found.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (send_all(connection, head)) send_all(connection, found.body);
    ::shutdown(connection, SHUT_WR);
  }

  static bool send_all(int connection, std::string_view bytes) {
    while (!bytes.empty()) {
      // MSG_NOSIGNAL turns a client that has hung up into an error here instead of a SIGPIPE that
      // would end the test process.
      const ssize_t n = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      // send may take only part of the bytes; the rest goes in the next round.
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  static std::string reason(int status) {
    switch (status) {
      case 200:
        return "OK";
      case 302:
        return "Found";
      case 404:
        return "Not Found";
      case 500:
        return "Internal Server Error";
      default:
        return "Status";
    }
  }

  int fd_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::vector<std::string> requested_;
  std::thread thread_;
};

}  // namespace quellary::testing
