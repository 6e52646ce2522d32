#include "framework/gtk/local_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "framework/command.h"
#include "framework/gtk/byte_range.h"
#include "framework/gtk/mime_types.h"

namespace fw::gtk {
namespace {

namespace fs = std::filesystem;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percent_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

using Headers = std::vector<std::pair<std::string, std::string>>;

// Every answer, a refusal too, may be read by the page's fetch(); none is kept by the web view, as the file
// may change (a recording being written), and none is taken for another type than the one it is sent as.
Headers common_headers() {
  return {{"Access-Control-Allow-Origin", std::string(kLocalOrigin)},
          {"Access-Control-Expose-Headers", "Accept-Ranges, Content-Range"},
          {"Cache-Control", "no-cache"},
          {"X-Content-Type-Options", "nosniff"}};
}

LocalFileAnswer refusal(int status, std::string reason, std::string text, bool head) {
  LocalFileAnswer answer;
  answer.status = status;
  answer.reason = std::move(reason);
  answer.headers = common_headers();
  answer.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
  answer.headers.emplace_back("Content-Length", std::to_string(text.size()));
  if (!head) {
    answer.length = text.size();
    answer.text = std::move(text);
  }
  return answer;
}

LocalFileAnswer not_found(bool head) { return refusal(404, "Not Found", "No such file", head); }
LocalFileAnswer forbidden(bool head) {
  return refusal(403, "Forbidden", "This file is outside the asset protocol scope", head);
}

// The file that the open descriptor really is. Checked after opening, so that a link put in the way after
// the scope was judged leads nowhere.
std::optional<fs::path> opened_path(int fd) {
  std::error_code ec;
  fs::path target = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  if (ec) return std::nullopt;
  return target;
}

}  // namespace

std::optional<fs::path> decode_local_path(std::string_view encoded) {
  auto decoded = percent_decoded(encoded);
  if (!decoded || decoded->empty() || decoded->front() != '/') return std::nullopt;
  if (decoded->find('\0') != std::string::npos) return std::nullopt;
  return fs::path(std::move(*decoded));
}

std::optional<fs::path> asset_address_path(std::string_view uri) {
  const std::string prefix = std::string(kAssetScheme) + "://";
  if (uri.size() < prefix.size() || !equals_ignoring_case(uri.substr(0, prefix.size()), prefix)) {
    return std::nullopt;
  }
  uri.remove_prefix(prefix.size());
  const auto end = uri.find_first_of("?#");
  if (end != std::string_view::npos) uri = uri.substr(0, end);
  const auto slash = uri.find('/');
  if (slash == std::string_view::npos || uri.substr(0, slash) != kLocalHost) return std::nullopt;
  return decode_local_path(uri.substr(slash + 1));
}

LocalFileAnswer refuse_caller(std::string_view method) {
  return refusal(403, "Forbidden", "Local files are only for the program's own pages", method == "HEAD");
}

const std::string* LocalFileAnswer::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equals_ignoring_case(key, name)) return &value;
  }
  return nullptr;
}

LocalFileAnswer LocalFiles::answer(std::string_view method, const std::optional<fs::path>& path,
                                   SoupMessageHeaders* request) const {
  const bool head = method == "HEAD";
  if (method != "GET" && !head) {
    auto answer = refusal(405, "Method Not Allowed", "Only GET and HEAD are answered", false);
    answer.headers.emplace_back("Allow", "GET, HEAD");
    return answer;
  }
  if (!path) return not_found(head);
  const auto resolved = scope::resolve_path(*path);
  if (!resolved) return not_found(head);
  if (!scope_.allows(*resolved)) return forbidden(head);

  // Non-blocking, so that a named pipe in the scope cannot hold the open; it is no regular file anyway.
  quellary::platform::UniqueFd file(
      ::open(resolved->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
  if (!file.valid()) {
    if (errno == EACCES || errno == EPERM) return forbidden(head);
    return not_found(head);
  }
  const auto really = opened_path(file.get());
  if (!really || !scope_.allows(*really)) return forbidden(head);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return not_found(head);
  const auto size = static_cast<std::uint64_t>(info.st_size);

  LocalFileAnswer answer;
  answer.headers = common_headers();
  answer.headers.emplace_back("Accept-Ranges", "bytes");
  const auto choice = choose_byte_range(request, size);
  if (choice.kind == ByteRangeChoice::Kind::unsatisfiable) {
    auto refused = refusal(416, "Range Not Satisfiable", "", head);
    refused.headers.emplace_back("Accept-Ranges", "bytes");
    refused.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    return refused;
  }
  answer.headers.emplace_back("Content-Type", mime_type_for_path(resolved->native()));
  answer.headers.emplace_back("Content-Length", std::to_string(choice.length));
  if (choice.kind == ByteRangeChoice::Kind::part) {
    answer.status = 206;
    answer.reason = "Partial Content";
    answer.headers.emplace_back("Content-Range", "bytes " + std::to_string(choice.first) + "-" +
                                                     std::to_string(choice.first + choice.length - 1) + "/" +
                                                     std::to_string(size));
  }
  if (!head) {
    answer.file = std::move(file);
    answer.offset = choice.first;
    answer.length = choice.length;
  }
  return answer;
}

}  // namespace fw::gtk
