/*
 * Serves the embedded assets to the web view under the program's own scheme. The handler that
 * register_asset_scheme installs lets answer_for choose a status, type and body, and finish turns
 * these into a WebKit response. Host and port are checked first, then the method, then the asset
 * key, and a refusal is an ordinary 404 or 405 with a short text. The asset table is passed as a
 * bare pointer and must live as long as requests can arrive.
 */
#include "framework/gtk/asset_scheme.h"

#include <memory>
#include <string>
#include <string_view>

#include "framework/command.h"
#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/mime_types.h"

namespace fw::gtk {
namespace {

struct Answer {
  int status = 200;
  std::string_view reason = "OK";
  std::string content_type;
  std::string body;
};

// Hands the body to GLib without a copy: the bytes own the string until WebKit has read it.
GBytesPtr bytes_of(std::string body) {
  // The string moves to the heap before its address is taken, since moving a short string can
  // change where its characters lie. Address and size are read before release(), because the order
  // in which arguments are evaluated is not fixed.
  auto owned = std::make_unique<std::string>(std::move(body));
  const char* data = owned->data();
  const std::size_t size = owned->size();
  return GBytesPtr(g_bytes_new_with_free_func(
      data, size, [](gpointer p) { std::unique_ptr<std::string>(static_cast<std::string*>(p)).reset(); },
      owned.release()));
}

void finish(WebKitURISchemeRequest* request, Answer answer) {
  // Read before the body is moved away on the next line.
  const auto size = static_cast<gint64>(answer.body.size());
  GBytesPtr bytes = bytes_of(std::move(answer.body));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), size));
  // The temporary string supplies the terminating zero that the C function needs and a string_view
  // does not promise.
  webkit_uri_scheme_response_set_status(response.get(), answer.status, std::string(answer.reason).c_str());
  const std::string& content_type = answer.content_type;
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  // The embedded files change with every build of the program; the web view must not keep old ones.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  // Also as a header, or fetch() in the page sees a response without a type.
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

Answer not_found(std::string_view what) {
  return Answer{404, "Not Found", "text/plain", "Not found: " + std::string(what)};
}

// The asset key of a request path: the path as requested, percent escapes undone.
std::string key_of(const char* path) {
  if (!path || !*path || std::string_view(path) == "/") return "/index.html";
  // "/a%20b.css" becomes "/a b.css". A broken escape, as in "/100%", gives null, and the path is
  // then used as it came.
  GCharPtr decoded(g_uri_unescape_string(path, nullptr));
  return decoded ? std::string(decoded.get()) : std::string(path);
}

Answer answer_for(WebKitURISchemeRequest* request, const AssetTable& assets) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  GUriPtr parsed(g_uri_parse(uri ? uri : "", G_URI_FLAGS_NONE, nullptr));
  const char* host = parsed ? g_uri_get_host(parsed.get()) : nullptr;
  if (!host || std::string_view(host) != kLocalHost || g_uri_get_port(parsed.get()) != -1) {
    return not_found(uri ? uri : "");
  }
  const char* method_name = webkit_uri_scheme_request_get_http_method(request);
  const std::string_view method = method_name ? method_name : "GET";
  // HEAD goes on to the same answer as GET, body included.
  if (method != "GET" && method != "HEAD") {
    return Answer{405, "Method Not Allowed", "text/plain", "Method not allowed"};
  }
  const std::string key = key_of(webkit_uri_scheme_request_get_path(request));
  auto body = assets.read(key);
  if (!body) return not_found(key);
  return Answer{200, "OK", mime_type_for_path(key), std::move(*body)};
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const AssetTable* assets) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  const std::string scheme(kLocalScheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  // The handler must be a plain C function, so it captures nothing and gets the table through the
  // data pointer. That pointer type is not const, hence the cast here and the const restored
  // inside. The final nullptr means that nothing frees the table when the context is done with it.
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(),
      [](WebKitURISchemeRequest* request, gpointer data) {
        finish(request, answer_for(request, *static_cast<const AssetTable*>(data)));
      },
      const_cast<AssetTable*>(assets), nullptr);
}

}  // namespace fw::gtk
