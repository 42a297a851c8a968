#include "shell/gtk/front_end.h"

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>

#include "json/writer.h"
#include "logging/log.h"
#include "platform/known_folders.h"
#include "shell/csp.h"
#include "shell/front_end_plugins.h"
#include "shell/gtk/bridge.h"
#include "shell/gtk/dialogs.h"
#include "shell/gtk/downloads.h"
#include "shell/gtk/page_scheme.h"

namespace keltrin::shell::gtk {
namespace {

constexpr const char* kTarget = "keltrin_lib::shell::gtk";

// Runs `work` on the main loop. Every caller goes through the queue, even on the main thread, so
// that replies, events and channel messages posted by one thread arrive in the order they were
// posted (a download's progress messages before the reply that ends it).
void post_to_main(std::function<void()> work) {
  auto* job = new std::function<void()>(std::move(work));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// A message from the page that waits for its reply: released on the main thread, where WebKit's
// objects live.
struct PendingReply {
  explicit PendingReply(WebKitUserMessage* message) : message(WEBKIT_USER_MESSAGE(g_object_ref(message))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  WebKitUserMessage* message;
  ~PendingReply() { g_object_unref(message); }
};

// The folder of the web-process extension, beside the program's own file.
std::string web_extensions_directory() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : (self.parent_path() / "web-extensions").string();
}

GdkPixbuf* window_icon(const WindowConfig& window) {
  constexpr int kSide = 32;
  if (window.icon_rgba.size() != static_cast<std::size_t>(kSide * kSide * 4)) return nullptr;
  GBytes* bytes = g_bytes_new_static(window.icon_rgba.data(), window.icon_rgba.size());
  GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, kSide, kSide, kSide * 4);
  g_bytes_unref(bytes);
  return icon;
}

// Where the view keeps the page's storage and its caches: web_data_directory and
// web_cache_directory, or memory for this session when the system names no data folder. Either
// folder left unnamed, WebKit would pick one of its own, named after the program's file. The caller
// owns the reference.
WebKitWebsiteDataManager* new_website_data_manager(std::string_view identifier) {
  if (const auto dir = web_data_directory(identifier)) {
    const std::string cache = web_cache_directory(identifier).string();
    return webkit_website_data_manager_new("base-data-directory", dir->c_str(), "base-cache-directory",
                                           cache.c_str(), nullptr);
  }
  LOG_WARN(kTarget,
           "the system names no application-data folder; the page's storage lasts this session only");
  return webkit_website_data_manager_new_ephemeral();
}

// Makes `web`'s web process load the extension beside the program; a missing one is logged, and the
// page then shows but cannot reach the core.
void load_web_extension(WebKitWebContext* web) {
  // Before anything loads: the web process reads the folder when it starts. Only the extension
  // knows which frame a page's message comes from.
  const std::string extensions = web_extensions_directory();
  if (!std::filesystem::exists(std::filesystem::path(extensions) / "keltrin-web-extension.so"))
    LOG_ERROR(kTarget, "the web view's extension is missing from {}: the page cannot reach the core",
              extensions);
  webkit_web_context_set_web_extensions_directory(web, extensions.c_str());
}

// Adds `source` to the scripts that run in our own pages' top frames before any page script.
void add_page_script(WebKitUserContentManager* content, const std::string& source) {
  // Only our own pages get the bridge and the plugins' scripts; a remote page gets nothing.
  const std::string pattern(kPagePattern);
  const gchar* allow[] = {pattern.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// The view's settings: scripts on, developer tools as configured. The caller owns the reference.
WebKitSettings* new_view_settings(const WindowConfig& config) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, config.devtools);
  webkit_settings_set_enable_javascript(settings, TRUE);
  return settings;
}

// Why the web view's process ended, as the log says it.
std::string_view termination_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "was ended by the window";
  }
  return "ended";
}

// The page is the program's whole window: the web view's own menu (Back, Forward, Stop, Reload)
// has no place in it. The page still gets its context-menu events first.
gboolean refuse_own_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;
}

// The web view shows the `title` under the pointer in a tooltip window of the desktop over the
// page, which takes the clicks meant for the controls and menus under it, outlives the press on its
// control and keeps the text it was opened with. The page draws its controls' titles itself, so the
// view's own tooltip never shows: the view asks for one whenever the page has a title under the
// pointer, and each query is refused before the view's own handler can fill it in.
gboolean refuse_own_tooltip(GtkWidget* view, gint, gint, gboolean, GtkTooltip*, gpointer) {
  g_signal_stop_emission_by_name(view, "query-tooltip");
  return FALSE;
}

// A top-level window with the configured title, inner size (rounded to whole pixels) and icon, not
// yet shown.
GtkWidget* new_top_level(const WindowConfig& config) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(std::lround(config.width)),
                              static_cast<int>(std::lround(config.height)));
  if (GdkPixbuf* icon = window_icon(config)) {
    gtk_window_set_icon(GTK_WINDOW(window), icon);
    g_object_unref(icon);
  }
  return window;
}

}  // namespace

struct GtkFrontEnd::Window {
  Shell* shell = nullptr;
  const AppContext* context = nullptr;
  std::string token = make_nonce();
  EventListeners listeners;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::optional<std::string> failure;

  // The address the main frame shows, empty before the first load.
  std::string_view main_frame_address() const {
    const char* address = view ? webkit_web_view_get_uri(view) : nullptr;
    return address ? address : "";
  }
  bool showing_local_page() const { return is_local_page(main_frame_address()); }

  void set_title(const std::string& title) {
    if (window) gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  }

  void evaluate(const std::string& script) {
    webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  }

  // On the main loop. Events go only to our own pages: a remote page that defines the bridge's name
  // must not receive the core's events.
  void deliver(const std::string& event, const std::string& payload_json) {
    if (!showing_local_page()) return;
    if (const auto channel = channel_of(event)) return evaluate(delivery_script(*channel, payload_json));
    for (const auto& listener : listeners.listeners_of(event)) {
      evaluate(delivery_script(listener.callback, listener_message(event, listener.id, payload_json)));
    }
  }

  static gboolean on_message(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
    auto* me = static_cast<Window*>(self);
    if (std::string_view(webkit_user_message_get_name(message)) != kBridgeMessage) return FALSE;
    auto pending = std::make_shared<PendingReply>(message);
    Resolver resolver = [pending](Reply answer) {
      post_to_main([pending, text = reply_envelope(answer)] {
        webkit_user_message_send_reply(
            pending->message,
            webkit_user_message_new(kBridgeMessage.data(), g_variant_new_string(text.c_str())));
      });
    };
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(bss)"))) {
      resolver({false, json::Value("a bridge message names its frame and carries JSON text")});
      return TRUE;
    }
    gboolean main_frame = FALSE;
    const char* origin = nullptr;
    const char* text = nullptr;
    g_variant_get(parameters, "(b&s&s)", &main_frame, &origin, &text);
    auto request = read_page_message(text, me->token, me->context->config.window.label,
                                     MessageSender{main_frame != FALSE, origin}, me->main_frame_address());
    if (!request) {
      resolver({false, json::Value(request.error())});
      return TRUE;
    }
    me->shell->invoke(std::move(*request), std::move(resolver));
    return TRUE;
  }

  // The view stands still without its web process, so the page is loaded again in a new one. The
  // page's storage and the library live in other processes and are kept.
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                        gpointer self) {
    auto* me = static_cast<Window*>(self);
    // Once the window has gone, there is no page to show.
    if (view != me->view) return;
    LOG_ERROR(kTarget, "the web view's process {}; loading the page again", termination_text(reason));
    webkit_web_view_load_uri(view, page_address(me->context->config.window.page).c_str());
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    // A new document has none of the old one's callbacks.
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<Window*>(self)->listeners.clear();
  }

  // The page has already reported its export as offered and cannot know that the file was never
  // written, so the window says so itself, over the page, in a dialog titled with the program's
  // name.
  void report_download_failure(const std::string& name, const std::string& reason) {
    GtkWidget* dialog = gtk_message_dialog_new(
        window ? GTK_WINDOW(window) : nullptr,
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_ERROR,
        GTK_BUTTONS_CLOSE, "The file \"%s\" could not be saved.", name.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", reason.c_str());
    // Names and paths without blanks wrap anywhere rather than widen the dialog past the screen.
    GList* labels = gtk_container_get_children(
        GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))));
    for (GList* label = labels; label; label = label->next)
      if (GTK_IS_LABEL(label->data))
        gtk_label_set_line_wrap_mode(GTK_LABEL(label->data), PANGO_WRAP_WORD_CHAR);
    g_list_free(labels);
    gtk_window_set_title(GTK_WINDOW(dialog), context->config.identity.product_name.c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(&gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
  }

  // Closing the one window ends the loop; neither it nor its view may be reached after.
  static void on_destroy(GtkWidget*, gpointer self) {
    auto* me = static_cast<Window*>(self);
    me->window = nullptr;
    me->view = nullptr;
    gtk_main_quit();
  }

  // The context of the window's view: its data manager, downloads into the download folder with
  // each failure reported over the window, the web-process extension and the page files. The caller
  // owns the reference.
  WebKitWebContext* new_web_context() {
    WebKitWebsiteDataManager* data = new_website_data_manager(context->config.identity.identifier);
    WebKitWebContext* web = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    save_downloads_in_download_folder(web, [this](const std::string& name, const std::string& reason) {
      report_download_failure(name, reason);
    });
    load_web_extension(web);
    serve_page_files(web, *context);
    return web;
  }

  // The scripts our own pages get before any of theirs: the bridge with this window's token, then
  // the plugins' page scripts. The caller owns the reference.
  WebKitUserContentManager* new_content_manager() {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    add_page_script(content, bridge_script(token));
    for (const auto& script : shell->init_scripts()) add_page_script(content, script);
    return content;
  }

  // Makes `view` over its context, scripts and settings; the page's messages go to the shell, each
  // new document starts with no listeners, the page is loaded again when the web process ends, a
  // file input's chooser opens in the download folder, and no menu or tooltip of the web view's own
  // opens.
  void create_view() {
    WebKitWebContext* web = new_web_context();
    WebKitUserContentManager* content = new_content_manager();
    WebKitSettings* settings = new_view_settings(context->config.window);
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager",
                                        content, "settings", settings, nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    g_object_unref(web);
    g_signal_connect(view, "load-changed", G_CALLBACK(&Window::on_load_changed), this);
    g_signal_connect(view, "user-message-received", G_CALLBACK(&Window::on_message), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(&Window::on_web_process_terminated), this);
    open_file_choosers_in_download_folder(view);
    g_signal_connect(view, "context-menu", G_CALLBACK(&refuse_own_menu), nullptr);
    g_signal_connect(view, "query-tooltip", G_CALLBACK(&refuse_own_tooltip), nullptr);
  }

  // Makes `window` around `view`, with the page's boxes as its own dialogs; closing it ends the main
  // loop.
  void create_window() {
    window = new_top_level(context->config.window);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    show_script_dialogs_as_own(view, GTK_WINDOW(window), context->config.identity.product_name);
    g_signal_connect(window, "destroy", G_CALLBACK(&Window::on_destroy), this);
  }

  // Makes the view and the window around it, shows them and starts loading the configured page.
  // Once, on the main loop, before the start-up hook runs.
  void create() {
    create_view();
    create_window();
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(view, page_address(context->config.window.page).c_str());
  }
};

std::optional<std::filesystem::path> web_data_directory(std::string_view identifier) {
  const auto roaming = platform::system_known_folders().roaming_app_data();
  if (!roaming) return std::nullopt;
  return *roaming / std::filesystem::path(std::string(identifier)) / "webview";
}

std::filesystem::path web_cache_directory(std::string_view identifier) {
  return std::filesystem::path(g_get_user_cache_dir()) / std::filesystem::path(std::string(identifier)) /
         "webview";
}

GtkFrontEnd::GtkFrontEnd(std::vector<std::string> argv) : argv_(std::move(argv)) {
  // Read now: after an update has replaced the file, the link names the file the new version is in.
  std::error_code error;
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) executable_ = std::move(self);
}

GtkFrontEnd::~GtkFrontEnd() = default;

Result<void> GtkFrontEnd::run_event_loop(ShellBuilder builder, AppContext context) {
  if (!gtk_init_check(nullptr, nullptr)) return Err("cannot open the display: GTK could not be initialized");
  window_ = std::make_unique<Window>();
  Window* window = window_.get();
  builder.plugin(make_event_plugin(window->listeners))
      .plugin(make_window_plugin(context.config.window.label,
                                 [window](const std::string& title) { window->set_title(title); }));
  auto shell = builder.build(std::move(context), *this, *this);
  if (!shell) return Err(std::move(shell).error());
  window->shell = shell->get();
  window->context = &window->shell->app().context();

  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer self) -> gboolean {
        auto* me = static_cast<Window*>(self);
        me->create();
        auto set_up = me->shell->run_setup();
        if (!set_up) {
          me->failure = set_up.error();
          gtk_main_quit();
        }
        return G_SOURCE_REMOVE;
      },
      window, nullptr);
  gtk_main();
  // The window is gone: update calls held by a slow server end now, with nobody to show them.
  window->shell->close();

  // The shell, with its run time, stays alive until the process ends: detached threads (telemetry,
  // hook) still hold its handle, and a late reply may still be queued for the main loop.
  (void)shell->release();
  if (window->failure) return Err(*window->failure);
  return {};
}

void GtkFrontEnd::emit(std::string_view event, const json::Value& payload) {
  emit_json_text(event, json::to_json(payload));
}

void GtkFrontEnd::emit_json_text(std::string_view event, std::string_view payload_json) {
  Window* window = window_.get();
  if (!window) return;
  post_to_main([window, event = std::string(event), payload = std::string(payload_json)] {
    window->deliver(event, payload);
  });
}

void GtkFrontEnd::restart() {
  if (!executable_ || argv_.empty()) {
    LOG_ERROR(kTarget, "cannot restart: the program's own file is unknown");
    return;
  }
  std::vector<char*> args;
  for (auto& arg : argv_) args.push_back(arg.data());
  args.push_back(nullptr);
  std::fflush(nullptr);
  // The new instance replaces this process; the web view's helper processes lose their connection
  // and end with it.
  ::execv(executable_->c_str(), args.data());
  LOG_ERROR(kTarget, "cannot restart: {}", std::strerror(errno));
}

}  // namespace keltrin::shell::gtk
