#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framework/result.h"

// The updater's HTTP client. It reads only HTTPS addresses, or plain HTTP on this machine's loopback
// interface (127.0.0.1, ::1, localhost), follows redirects only to HTTPS, and gives up on a server that stops
// answering.
namespace fw::updater {

// Whether the updater may read `url`, with the reason when not.
Status check_update_url(std::string_view url);

// Reads the whole answer at `url`. Fails on an HTTP status other than 2xx, on a network failure or time-out,
// and when the answer is longer than `max_bytes`.
Result<std::string> fetch_text(std::string_view url, std::size_t max_bytes);

struct DownloadObserver {
  // Once, when the answer's headers have come: its length when the server gave one.
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  // For each piece of the body, in order.
  std::function<void(std::string_view chunk)> chunk;
};

// Streams the answer at `url` to `observer`. The same rules and failures as fetch_text; a slow answer is
// waited for as long as it keeps moving.
Status download(std::string_view url, const DownloadObserver& observer, std::size_t max_bytes);

}  // namespace fw::updater
