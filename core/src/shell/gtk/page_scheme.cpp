/*
 * Answers each request of the page's URI scheme with an embedded page file. serve looks the path
 * up through serve_page_file and finishes the request with its body, status, bare MIME type, full
 * Content-Type and the policy. serve_page_files registers serve on a context and marks the scheme
 * secure.
 */
#include "shell/gtk/page_scheme.h"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <string>

#include "shell/app_context.h"
#include "shell/assets.h"
#include "shell/gtk/bridge.h"

namespace keltrin::shell::gtk {
namespace {

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& context = *static_cast<const AppContext*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A request without a path is looked up as the empty path.
  const PageResponse page = serve_page_file(context, path ? path : "");
  // g_bytes_new copies the body, so the stream outlives `page`, which ends with this call.
  GBytes* bytes = g_bytes_new(page.body.data(), page.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(page.body.size()));
  // WebKit wants the bare MIME type here; the charset travels in the header.
  const std::string mime = page.content_type.substr(0, page.content_type.find(';'));
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(page.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", page.content_type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", page.csp.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Each object was made here, so each reference is dropped once the request has been finished.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void serve_page_files(WebKitWebContext* web, const AppContext& context) {
  const std::string scheme(kScheme);
  // The context goes in as the handler's data with no destroy notify; this is why it must outlive
  // `web`.
  webkit_web_context_register_uri_scheme(web, scheme.c_str(), &serve, const_cast<AppContext*>(&context),
                                         nullptr);
  // A secure context, like the product's own origin: the page relies on APIs that need one.
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(web),
                                                        scheme.c_str());
}

}  // namespace keltrin::shell::gtk
