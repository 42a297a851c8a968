// The window front end of the Linux builds: a GTK 3 window with a WebKitGTK 4.1 web view over the
// shell core, in place of the WebView2 shell of the windows product.
//
// When the GTK main loop starts it creates the window `main` from the configuration (title, inner
// size in logical pixels, icon, developer tools as configured), serves the embedded page files
// through the "keltrin" URI scheme under the content-security policy with a fresh nonce per
// response (shell/gtk/page_scheme.h), injects the page bridge (shell/gtk/bridge.h) and the plugins'
// page scripts before any page script, loads the window's page and then runs the start-up hook, all
// in one callback, so no call from the page is handled before the hook has returned. Calls from the
// page come through the web-process extension (shell/gtk/web_extension/, in "web-extensions" beside
// the program), which names the frame that sent each, and reach the shell's router as invokes of
// the window "main", marked local only when that frame is the main frame showing one of our own
// pages. The web view keeps its data (local storage among it) in a stable folder, "webview"
// inside the application's data folder, and its caches in "webview" inside the application's
// folder of the cache folder. The page's alert, confirm and prompt boxes are dialogs of the window
// (shell/gtk/dialogs.h). The web view shows no menu and no tooltip of its own: the page draws its
// controls' titles itself. When the web view's process ends (a crash, in the GL driver for one), the
// window logs why at ERROR and loads the page again in a new one. Closing the window ends the loop.
//
// Thread safety: run_event_loop runs on the main thread. emit and invoke replies may come from any
// thread; they are handed to the main loop and delivered there in the order they were posted.
// restart may be called from any thread and does not return unless starting the new instance
// failed.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/front_end.h"
#include "shell/invoke.h"
#include "shell/shell.h"

namespace keltrin::shell::gtk {

class GtkFrontEnd final : public FrontEnd, public EventEmitter, public Restarter {
 public:
  // `argv`: the program's arguments, argv[0] first, which a restart hands to the new instance.
  explicit GtkFrontEnd(std::vector<std::string> argv);
  ~GtkFrontEnd() override;

  Result<void> run_event_loop(ShellBuilder builder, AppContext context) override;
  void emit(std::string_view event, const json::Value& payload) override;
  void emit_json_text(std::string_view event, std::string_view payload_json) override;
  void restart() override;

  struct Window;

 private:
  std::vector<std::string> argv_;
  std::optional<std::filesystem::path> executable_;
  std::unique_ptr<Window> window_;
};

// Where the web view keeps its data (local storage among it): the folder "webview" in the
// application's data folder, or nothing when the system names no data folder.
std::optional<std::filesystem::path> web_data_directory(std::string_view identifier);

// Where the web view keeps its caches (its list of sites that asked for secure connections among
// them): the folder "webview" in the application's folder of the user's cache folder, as GLib names
// it ($XDG_CACHE_HOME, else ~/.cache).
std::filesystem::path web_cache_directory(std::string_view identifier);

}  // namespace keltrin::shell::gtk
