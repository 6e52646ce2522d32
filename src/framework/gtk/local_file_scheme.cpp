/*
 * Answers the web view's requests for the asset scheme. The registered callback runs answer_for,
 * which checks the asking page before it consults LocalFiles, and hands the outcome to finish,
 * which wraps either a part of a file or a short text in a stream and completes the request. The
 * registration shares ownership of the LocalFiles object, so it lives at least as long as the
 * callback can run.
 */
#include "framework/gtk/local_file_scheme.h"

#include <string>
#include <utility>

#include "framework/command.h"
#include "framework/gtk/file_part_stream.h"
#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/page_origin.h"

namespace fw::gtk {
namespace {

// The page that asked, as its view shows it: a page of another origin learns nothing of the user's files,
// not even whether one exists.
bool asked_by_local_page(WebKitURISchemeRequest* request) {
  // Without a view, or with a view that has no address, the request counts as foreign.
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  return uri && is_local_origin(origin_of(uri));
}

LocalFileAnswer answer_for(WebKitURISchemeRequest* request, const LocalFiles& files) {
  const char* method_name = webkit_uri_scheme_request_get_http_method(request);
  const std::string_view method = method_name ? method_name : "GET";
  // Comes before the address is even read, so a refusal cannot depend on which file was named.
  if (!asked_by_local_page(request)) return refuse_caller(method);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  return files.answer(method, asset_address_path(uri ? uri : ""),
                      webkit_uri_scheme_request_get_http_headers(request));
}

void finish(WebKitURISchemeRequest* request, LocalFileAnswer answer) {
  GObjectPtr<GInputStream> stream;
  if (answer.file.valid()) {
    stream = file_part_stream(std::move(answer.file), answer.offset, answer.length);
  } else {
    // The bytes point into this string without a copy, so it moves to the heap first and is
    // deleted when they are released. The pointer is taken after the move because a short string
    // may keep its characters inside the object itself.
    auto text = std::make_unique<std::string>(std::move(answer.text));
    const char* data = text->data();
    const std::size_t size = text->size();
    GBytesPtr bytes(g_bytes_new_with_free_func(
        data, size, [](gpointer p) { std::unique_ptr<std::string>(static_cast<std::string*>(p)).reset(); },
        text.release()));
    stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  }
  // Only the file or the text has been moved out of `answer`; its length, status and headers are
  // still intact.
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.length)));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status),
                                        answer.reason.c_str());
  if (const std::string* type = answer.header("Content-Type")) {
    webkit_uri_scheme_response_set_content_type(response.get(), type->c_str());
  }
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_local_file_scheme(WebKitWebContext* context, std::shared_ptr<const LocalFiles> files) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  const std::string scheme(kAssetScheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  // The C callback carries one plain pointer, so the shared_ptr is boxed; the destroy function
  // below deletes the box.
  auto held = std::make_unique<std::shared_ptr<const LocalFiles>>(std::move(files));
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(),
      [](WebKitURISchemeRequest* request, gpointer data) {
        const auto& served = *static_cast<std::shared_ptr<const LocalFiles>*>(data);
        finish(request, answer_for(request, *served));
      },
      held.release(),
      [](gpointer data) {
        std::unique_ptr<std::shared_ptr<const LocalFiles>>(
            static_cast<std::shared_ptr<const LocalFiles>*>(data))
            .reset();
      });
}

}  // namespace fw::gtk
