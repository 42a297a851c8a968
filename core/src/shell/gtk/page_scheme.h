// The application's embedded page files, served to the window's web view through the "keltrin" URI
// scheme (kScheme, shell/gtk/bridge.h). Every response carries the content-security policy with a
// nonce of its own (shell/assets.h) in its headers. WebKit treats the scheme as a secure context,
// like the product's own origin: the page relies on APIs that need one.
//
// Thread safety: the GTK main thread only; WebKit asks for the files there.
#pragma once

typedef struct _WebKitWebContext WebKitWebContext;

namespace keltrin::shell {
struct AppContext;
}

namespace keltrin::shell::gtk {

// Serves `context`'s page files to `web`'s views from now on. `context` must outlive `web`.
void serve_page_files(WebKitWebContext* web, const AppContext& context);

}  // namespace keltrin::shell::gtk
