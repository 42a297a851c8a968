// The window's web-process extension: the one place where WebKitGTK knows which frame a page script
// runs in. It gives every frame the function the page bridge posts through, and each message it
// carries to the window names the frame that sent it: whether it is the main frame, and the origin
// of its document. The window decides from that whether the call comes from one of our pages
// (shell/gtk/bridge.h, read_page_message).
//
// Loaded by the web view's web process from the folder the window names; it links nothing of ours.
//
// Thread safety: everything runs on the web process's main thread.
#include <webkit2/webkit-web-extension.h>

#include <string>

namespace {

// The names the page bridge and the window know too (shell/gtk/bridge.h).
constexpr const char* kPostFunction = "__KELTRIN_POST__";
constexpr const char* kMessageName = "keltrin-bridge";

// What one frame's post function needs: the page to send through and the frame it speaks for.
struct Sender {
  WebKitWebPage* page;
  WebKitFrame* frame;
};

// A world of our own, where no page script runs: the frame's origin is read there, out of reach of
// a page that redefines `origin` in its own world.
WebKitScriptWorld* reading_world() {
  static WebKitScriptWorld* world = webkit_script_world_new_with_name("keltrin-origin");
  return world;
}

std::string frame_origin(WebKitFrame* frame) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, reading_world());
  JSCValue* value = jsc_context_evaluate(context, "self.origin", -1);
  std::string origin;
  if (value && jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    origin = text;
    g_free(text);
  }
  if (value) g_object_unref(value);
  g_object_unref(context);
  return origin;
}

void on_reply(GObject* page, GAsyncResult* result, gpointer data) {
  auto* callback = static_cast<JSCValue*>(data);
  GError* error = nullptr;
  WebKitUserMessage* reply =
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, &error);
  GVariant* parameters = reply ? webkit_user_message_get_parameters(reply) : nullptr;
  if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
    JSCValue* ignored = jsc_value_function_call(callback, G_TYPE_STRING,
                                                g_variant_get_string(parameters, nullptr), G_TYPE_NONE);
    if (ignored) g_object_unref(ignored);
  } else {
    // No answer (the window is gone, or the message was not handled): the call fails in the page.
    JSCValue* ignored = jsc_value_function_call(callback, G_TYPE_NONE);
    if (ignored) g_object_unref(ignored);
  }
  if (reply) g_object_unref(reply);
  if (error) g_error_free(error);
  g_object_unref(callback);
}

// post(text, callback): sends the text to the window, then calls callback with the reply text.
void post(const char* text, JSCValue* callback, gpointer data) {
  const auto* sender = static_cast<const Sender*>(data);
  if (!text || !callback || !jsc_value_is_function(callback)) return;
  const std::string origin = frame_origin(sender->frame);
  GVariant* parameters =
      g_variant_new("(bss)", webkit_frame_is_main_frame(sender->frame), origin.c_str(), text);
  webkit_web_page_send_message_to_view(sender->page, webkit_user_message_new(kMessageName, parameters),
                                       nullptr, on_reply, g_object_ref(callback));
}

void forget(gpointer data) {
  auto* sender = static_cast<Sender*>(data);
  g_object_unref(sender->frame);
  g_object_unref(sender->page);
  delete sender;
}

// Every new document of every frame gets its own post function before any of its scripts runs;
// defined read-only, so no script of the frame can put another in its place.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  auto* sender = new Sender{WEBKIT_WEB_PAGE(g_object_ref(page)), WEBKIT_FRAME(g_object_ref(frame))};
  JSCValue* function = jsc_value_new_function(context, kPostFunction, G_CALLBACK(post), sender, forget,
                                              G_TYPE_NONE, 2, G_TYPE_STRING, JSC_TYPE_VALUE);
  JSCValue* global = jsc_context_get_global_object(context);
  jsc_value_object_define_property_data(global, kPostFunction, static_cast<JSCValuePropertyFlags>(0),
                                        function);
  g_object_unref(global);
  g_object_unref(function);
  g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
