/*
 * Maps a request path to an embedded page file and builds its response: the content type from the
 * extension, a CSP header with a fresh nonce, and, for HTML, that same nonce written into the
 * page's script tags.
 */
#include "shell/assets.h"

#include <array>
#include <utility>

#include "shell/csp.h"

namespace keltrin::shell {

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".mp3", "audio/mpeg"},
      {".wav", "audio/wav"},
      {".ogg", "audio/ogg"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
  }};
  // Only a dot after the last slash starts an extension, so "a.d/readme" gets the default type.
  // The match uses the last dot and is case-sensitive, so "app.min.js" is served as JavaScript.
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    const auto extension = path.substr(dot);
    for (const auto& [ext, type] : kTypes)
      if (ext == extension) return type;
  }
  return "application/octet-stream";
}

PageResponse serve_page_file(const AppContext& context, std::string_view path) {
  // The query and fragment are cut off first, so "/?x=1" still falls back to the window's page.
  path = path.substr(0, path.find_first_of("?#"));
  while (path.starts_with('/')) path.remove_prefix(1);
  if (path.empty()) path = context.config.window.page;

  // The nonce and policy are made before the lookup, so a 404 also carries the CSP header. No
  // script hashes are passed, so script-src gains only the nonce.
  const auto nonce = make_nonce();
  PageResponse response;
  response.csp = policy_text(with_nonce(context.config.csp, nonce));
  const auto* file = find_file(context.page_files, path);
  if (!file) {
    response.status = 404;
    response.content_type = "text/plain; charset=utf-8";
    response.body = "not found";
    return response;
  }
  response.content_type = content_type_for(file->path);
  response.body = response.content_type.starts_with("text/html") ? inject_nonce(file->text(), nonce)
                                                                 : std::string(file->text());
  return response;
}

}  // namespace keltrin::shell
