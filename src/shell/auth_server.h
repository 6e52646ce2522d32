#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "framework/app.h"
#include "framework/result.h"

// The sign-in callback server: a small HTTP server on the loopback interface to which the browser is sent
// back after signing in, with the session in the query of its request line.
namespace quellary::shell {

using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

// Starts a detached thread running the task, or throws std::system_error when it cannot.
using ThreadStarter = std::function<void(std::function<void()>)>;

struct AuthServerOptions {
  std::chrono::seconds lifetime{600};       // the server gives up this long after its accept thread starts
  std::chrono::milliseconds idle_poll{50};  // the pause between accept attempts while nothing is pending
  std::chrono::milliseconds read_timeout{5000};  // a connection that sends no complete first line by then
  // The clock of the lifetime: a test drives it by hand.
  MonotonicClock now = [] { return std::chrono::steady_clock::now(); };
  // How each connection gets its thread.
  ThreadStarter start_connection_thread = [](std::function<void()> task) {
    std::thread(std::move(task)).detach();
  };
};

// Opens a server on 127.0.0.1 at a port that the system picks and returns the port. Each call makes a new,
// independent server. It ends at the first of: a valid callback has been answered, its lifetime has passed,
// or accepting failed.
fw::Result<std::uint16_t> start_auth_server(const fw::AppHandle& app, AuthServerOptions options = {});

// The service's web origin that the browser is redirected to after a valid callback (a build setting).
std::string_view service_web_origin();

// The two replies of the server.
std::string auth_redirect_reply();
std::string auth_no_content_reply();

// What a request's bytes (decoded) ask for: the raw query of its first line when that query carries a
// session token, else nothing.
std::optional<std::string> session_callback_query(std::string_view request_text);

}  // namespace quellary::shell
