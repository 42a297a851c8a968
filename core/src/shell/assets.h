// Serving the page's embedded files, each response under the content-security policy with a nonce
// of its own.
//
// Thread safety: serve_page_file only reads the context; it may be called from any thread.
#pragma once

#include <string>
#include <string_view>

#include "shell/app_context.h"

namespace keltrin::shell {

struct PageResponse {
  int status = 200;          // 200, or 404 when the table has no such file
  std::string content_type;  // for example "text/html; charset=utf-8"
  std::string csp;           // the Content-Security-Policy header value
  std::string body;
};

// Answers a request for `path` (as a URL path: a leading "/", a query or a fragment are ignored; ""
// and "/" mean the window's page) from the context's page files. HTML pages get the response's
// nonce written into their placeholder script elements.
PageResponse serve_page_file(const AppContext& context, std::string_view path);

// The MIME type for a file name, by its extension.
std::string_view content_type_for(std::string_view path);

}  // namespace keltrin::shell
