// The page's alert, confirm and prompt boxes as the window's own dialogs. Left to itself, WebKitGTK
// draws them in its own style and titles them with the page's address ("JavaScript - keltrin://…");
// here each is a modal dialog over the window, titled with the product name, with the page's
// message, OK (and Cancel for a confirm or a prompt) and, for a prompt, an entry holding the page's
// default text, where Enter answers OK. The web view shows no tooltip of its own (the window
// refuses them, shell/gtk/front_end.h) and the page's is part of the page, so none stays drawn over
// a dialog while the page stands still waiting for its answer.
//
// The page's script waits for the answer; the window's main loop does not: the dialog is answered
// from its own signal handlers, and a dialog still open when the window goes away is closed with
// the answer Cancel (for an alert, OK).
//
// Thread safety: the GTK main thread only.
#pragma once

#include <string>

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace keltrin::shell::gtk {

// Shows `view`'s script boxes as dialogs of `window` titled `title`, from now on.
void show_script_dialogs_as_own(WebKitWebView* view, GtkWindow* window, std::string title);

}  // namespace keltrin::shell::gtk
