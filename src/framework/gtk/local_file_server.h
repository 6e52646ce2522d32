#pragma once

// Local files for media elements. The web view's media player loads only http(s) and blob addresses, never a
// custom scheme (its GStreamer source has no handler for one), so what an <audio> element plays comes from
// here: http://127.0.0.1:<port>/<token>/ + the percent-encoded absolute path, within the same scope and with
// the same answers as the asset scheme. It is libsoup's HTTP server, listening on the loopback interface
// only; the token is random for each run and only the program's pages learn it.

#include <libsoup/soup.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/gtk/local_files.h"
#include "framework/result.h"

namespace fw::gtk {

// The file that a request's path names: "/" + token + "/" + the absolute path, as libsoup hands it over (its
// escapes undone). Any other token names nothing.
std::optional<std::filesystem::path> loopback_address_path(std::string_view path, std::string_view token);

// Whether a request may be answered at all. Its Host must be the endpoint's own loopback address, so that a
// web page elsewhere cannot reach it through a host name that it points at this machine; and a request that
// says where it comes from must come from the local origin.
bool loopback_caller_allowed(SoupMessageHeaders* request, std::uint16_t port);

class LocalFileServer {
 public:
  // Listens at once, and answers on a thread of its own (its own main context), never on the GUI thread.
  static Result<std::unique_ptr<LocalFileServer>> start(std::shared_ptr<const LocalFiles> files);
  ~LocalFileServer();  // stops listening and ends the thread; answers under way end with it
  LocalFileServer(const LocalFileServer&) = delete;
  LocalFileServer& operator=(const LocalFileServer&) = delete;

  // "http://127.0.0.1:<port>/<token>/": the page adds the percent-encoded absolute path.
  const std::string& base() const { return base_; }

  struct Runner;
  // Only start() has a runner to give.
  LocalFileServer(std::unique_ptr<Runner> runner, std::string base);

 private:
  std::unique_ptr<Runner> runner_;
  std::string base_;
};

}  // namespace fw::gtk
