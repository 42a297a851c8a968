/*
 * Replaces WebKit's script boxes with GTK message dialogs through the view's script-dialog signal.
 * For each box, a heap OpenDialog holds a reference on the WebKitScriptDialog. The dialog's
 * response handler records the answer and destroys the dialog. Its destroy handler runs after a
 * response and also when the dialog goes with its parent. It answers Cancel if nothing was
 * answered yet, closes the script dialog so the page resumes, drops the reference and frees the
 * OpenDialog.
 */
#include "shell/gtk/dialogs.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <utility>

namespace keltrin::shell::gtk {
namespace {

struct DialogOwner {
  GtkWindow* window;
  std::string title;
};

// One page box on screen: the page waits until `script` is closed.
struct OpenDialog {
  WebKitScriptDialog* script;
  GtkWidget* entry = nullptr;  // a prompt's
  bool answered = false;
};

void answer(OpenDialog& open, bool ok) {
  // Destroy follows every response, so this flag makes the first answer the only one.
  if (open.answered) return;
  open.answered = true;
  switch (webkit_script_dialog_get_dialog_type(open.script)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(open.script, ok);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // Without a text the page's prompt gets null, as for Cancel in a browser.
      if (ok) webkit_script_dialog_prompt_set_text(open.script, gtk_entry_get_text(GTK_ENTRY(open.entry)));
      break;
    // An alert takes no answer; closing it in on_destroy is enough.
    default:
      break;
  }
}

void on_response(GtkDialog* box, gint response, gpointer data) {
  answer(*static_cast<OpenDialog*>(data), response == GTK_RESPONSE_OK);
  gtk_widget_destroy(GTK_WIDGET(box));
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* open = static_cast<OpenDialog*>(data);
  answer(*open, false);
  webkit_script_dialog_close(open->script);
  webkit_script_dialog_unref(open->script);
  delete open;
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* script, gpointer data) {
  const auto* owner = static_cast<const DialogOwner*>(data);
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(script);
  // The page never asks before it is left; should a page do so, WebKit's own box asks.
  if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) return FALSE;

  // The reference keeps the script dialog alive after this handler returns; on_destroy releases
  // it.
  auto* open = new OpenDialog{webkit_script_dialog_ref(script)};

  GtkWidget* box = gtk_message_dialog_new(
      owner->window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_OTHER, type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL, "%s",
      webkit_script_dialog_get_message(script));
  gtk_window_set_title(GTK_WINDOW(box), owner->title.c_str());
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER_ON_PARENT);
  // With OK as the default, Enter in the prompt's entry (which activates the default) answers OK.
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    open->entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(open->entry), webkit_script_dialog_prompt_get_default_text(script));
    gtk_entry_set_activates_default(GTK_ENTRY(open->entry), TRUE);
    gtk_box_pack_end(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box))), open->entry,
                     FALSE, FALSE, 0);
  }
  g_signal_connect(box, "response", G_CALLBACK(on_response), open);
  g_signal_connect(box, "destroy", G_CALLBACK(on_destroy), open);
  gtk_widget_show_all(box);
  if (open->entry) gtk_widget_grab_focus(open->entry);
  // TRUE tells WebKit the box is handled here, so it draws none of its own.
  return TRUE;
}

}  // namespace

void show_script_dialogs_as_own(WebKitWebView* view, GtkWindow* window, std::string title) {
  // The owner is freed by the destroy notify when the handler is disconnected.
  auto* owner = new DialogOwner{window, std::move(title)};
  g_signal_connect_data(
      view, "script-dialog", G_CALLBACK(on_script_dialog), owner,
      [](gpointer data, GClosure*) { delete static_cast<DialogOwner*>(data); }, GConnectFlags{});
}

}  // namespace keltrin::shell::gtk
