#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/result.h"

// Just enough TCP for a small server on the loopback interface. Socket errors are the system's texts.
namespace quellary::platform {

class TcpConnection {
 public:
  explicit TcpConnection(int fd) : fd_(fd) {}
  TcpConnection(TcpConnection&& other) noexcept;
  TcpConnection& operator=(TcpConnection&& other) noexcept;
  ~TcpConnection();  // closes the connection
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  base::Status set_blocking();

  enum class ReadEnd { data, closed, timed_out, failed };
  struct ReadOutcome {
    ReadEnd end = ReadEnd::failed;
    std::size_t count = 0;  // bytes placed in the buffer, for ReadEnd::data
  };
  // Waits at most `timeout` for bytes to arrive, then takes what is there, at most `size` bytes.
  ReadOutcome read_some(char* buffer, std::size_t size, std::chrono::milliseconds timeout);

  // Writes all of `bytes`, continuing after partial writes. A peer that went away is an error here, never a
  // signal to the process.
  base::Status write_all(std::string_view bytes);

 private:
  int fd_ = -1;
};

class TcpListener {
 public:
  // A listening socket on 127.0.0.1 at a port that the system picks.
  static base::Result<TcpListener> bind_loopback();

  TcpListener(TcpListener&& other) noexcept;
  TcpListener& operator=(TcpListener&& other) noexcept;
  ~TcpListener();  // closes the socket: later connections to the port are refused
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  base::Result<std::uint16_t> local_port() const;
  base::Status set_nonblocking();

  enum class AcceptEnd { connection, would_block, failed };
  struct AcceptOutcome {
    AcceptEnd end = AcceptEnd::failed;
    std::optional<TcpConnection> connection;
  };
  AcceptOutcome accept();

 private:
  explicit TcpListener(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace quellary::platform
