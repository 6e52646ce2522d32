/*
 * Runs one blocking libcurl transfer per call and passes its body on piece by piece, within a byte
 * limit. Both entry points go through run_transfer, which checks the address, sets the options and
 * then lets libcurl call on_body for each piece. The Transfer object on its stack carries the
 * limit, the running count and the failure text between that callback and the code after the
 * transfer. The status and announced length are judged before the observer hears anything, so an
 * error page never reaches it as content.
 */
#include "framework/plugins/updater/http_fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace fw::updater {
namespace {

constexpr long kConnectTimeoutSeconds = 30;
// The release description is small: a whole minute for it means the server is stuck.
constexpr long kTextTimeoutSeconds = 60;
// A package may take long on a slow line; only a transfer that stalls for a minute is given up.
constexpr long kStallSeconds = 60;
constexpr long kMaxRedirects = 5;

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlUrlDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The whole host is compared, so "localhost.example" does not pass. libcurl gives an IPv6 host
// with its brackets, hence "[::1]".
bool is_loopback_host(const std::string& host) {
  const auto h = lower(host);
  return h == "127.0.0.1" || h == "[::1]" || h == "localhost";
}

// What one transfer hands to the body callback, and what that callback found wrong.
struct Transfer {
  CURL* handle = nullptr;
  std::string url;
  std::size_t max_bytes = 0;
  const DownloadObserver* observer = nullptr;
  // Body bytes seen so far, including the piece being handled.
  std::size_t received = 0;
  bool started = false;
  // This text takes precedence over libcurl's own outcome, which would only say that writing
  // failed.
  std::optional<std::string> failure;  // set when the body callback stopped the transfer

  long status() const {
    long code = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
    return code;
  }

  std::optional<std::string> status_failure() const {
    const long code = status();
    if (code >= 200 && code < 300) return std::nullopt;
    return "The update server at " + url + " answered with HTTP status " + std::to_string(code);
  }

  // Called once the final answer's headers are in: before its first piece, or at its end if it had none.
  bool start() {
    // The flag is set before the checks, so the observer's started is called at most once. A
    // second call returns true even after a refusal; this holds because take() then ends the
    // transfer and run_transfer reads failure first.
    if (started) return true;
    started = true;
    if (auto bad = status_failure()) {
      failure = std::move(bad);
      return false;
    }
    // Stays -1 when the server gives no length, which the observer gets as nullopt; a length of 0
    // is passed on as 0.
    curl_off_t length = -1;
    curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length > 0 && static_cast<std::uint64_t>(length) > max_bytes) {
      failure = too_long();
      return false;
    }
    if (observer->started) {
      observer->started(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length))
                                    : std::nullopt);
    }
    return true;
  }

  bool take(std::string_view piece) {
    if (!start()) return false;
    received += piece.size();
    // Counted as well, because the length may not have been announced. With a limit of 100, pieces
    // of 60 and 50 bytes stop at 110, before the second one is handed over, so the observer never
    // gets more than max_bytes.
    if (received > max_bytes) {
      failure = too_long();
      return false;
    }
    if (observer->chunk) observer->chunk(piece);
    return true;
  }

  std::string too_long() const {
    return "The answer from " + url + " is longer than " + std::to_string(max_bytes) + " bytes";
  }
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  // The caller is C code, which an exception must not pass through; one thrown by the observer
  // becomes the failure text instead.
  try {
    return transfer.take(std::string_view(data, size * count)) ? size * count : 0;
  } catch (const std::exception& e) {
    transfer.failure = std::string("The download stopped: ") + e.what();
  } catch (...) {
    transfer.failure = "The download stopped";
  }
  return 0;  // ends the transfer
}

// `whole_deadline`: the whole answer must have come within kTextTimeoutSeconds, not only keep moving.
Status run_transfer(std::string_view url, std::size_t max_bytes, bool whole_deadline,
                    const DownloadObserver& observer) {
  if (auto allowed = check_update_url(url); !allowed) return allowed;
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) return make_error("The HTTP client could not be started");
  CURL* h = handle.get();

  // libcurl keeps plain pointers to this object and to error_text, so both must stay in place
  // until the transfer has ended.
  Transfer transfer;
  transfer.handle = h;
  transfer.url = std::string(url);
  transfer.max_bytes = max_bytes;
  transfer.observer = &observer;
  char error_text[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(h, CURLOPT_URL, transfer.url.c_str());
  // The address itself was checked above; whatever it redirects to must be HTTPS.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  if (whole_deadline) curl_easy_setopt(h, CURLOPT_TIMEOUT, kTextTimeoutSeconds);
  // Together with the next option: under 1 byte per second for 60 seconds ends the transfer as
  // timed out.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // many threads; no alarm signals for name look-ups
  curl_easy_setopt(h, CURLOPT_USERAGENT, "quellary-client-updater");
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

  const CURLcode outcome = curl_easy_perform(h);
  // Looked at before the outcome, since a stop by on_body reaches this point as a general write
  // error.
  if (transfer.failure) return make_error(*transfer.failure);
  switch (outcome) {
    case CURLE_OK:
      break;
    case CURLE_OPERATION_TIMEDOUT:
      return make_error("The update server at " + transfer.url + " did not answer in time");
    case CURLE_UNSUPPORTED_PROTOCOL:
      return make_error("The update server at " + transfer.url +
                        " redirected to an address that is not HTTPS");
    case CURLE_TOO_MANY_REDIRECTS:
      return make_error("The update server at " + transfer.url + " redirected too many times");
    default:
      // libcurl may leave the buffer empty, in which case the general text for the code is used.
      return make_error("Could not read " + transfer.url + ": " +
                        (error_text[0] != '\0' ? std::string(error_text) : curl_easy_strerror(outcome)));
  }
  // An answer without a body reaches its end without the body callback.
  if (!transfer.start()) return make_error(*transfer.failure);
  return {};
}

}  // namespace

Status check_update_url(std::string_view url) {
  const std::string text(url);
  std::unique_ptr<CURLU, CurlUrlDeleter> parsed(curl_url());
  // libcurl's own parser is used, so the check reads the address as the library does. With flags
  // 0, an address without a scheme is refused rather than guessed.
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
    return make_error("The update address \"" + text + "\" is not a valid URL");
  }
  char* scheme_raw = nullptr;
  char* host_raw = nullptr;
  curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme_raw, 0);
  // The parts are allocated by libcurl and need curl_free; a part that could not be read stays
  // null and is handled as absent below.
  CurlText scheme(scheme_raw);
  curl_url_get(parsed.get(), CURLUPART_HOST, &host_raw, 0);
  CurlText host(host_raw);
  const std::string scheme_text = scheme ? lower(scheme.get()) : "";
  if (scheme_text == "https") return {};
  if (scheme_text == "http" && host && is_loopback_host(host.get())) return {};
  return make_error("The update address \"" + text + "\" is not an HTTPS address");
}

Result<std::string> fetch_text(std::string_view url, std::size_t max_bytes) {
  std::string body;
  // No start callback is needed here. The lambda writes to the local body, which outlives the
  // transfer, and a failed transfer drops whatever was collected.
  DownloadObserver collect{nullptr, [&body](std::string_view piece) { body.append(piece); }};
  if (auto done = run_transfer(url, max_bytes, true, collect); !done) return make_error(done.error());
  return body;
}

// Pieces reach the observer as they come, so it may already hold part of the body when this
// returns an error; the content is complete only on success.
Status download(std::string_view url, const DownloadObserver& observer, std::size_t max_bytes) {
  return run_transfer(url, max_bytes, false, observer);
}

}  // namespace fw::updater
