// The five commands the dispatcher answers on the event-loop thread. Each decodes its arguments
// first (the first failure is the reply, and nothing has happened yet), then works inside an INFO
// span named after the command.
#include <string>
#include <string_view>

#include "app/commands.h"
#include "hook_capture/active_macro.h"
#include "hook_capture/trigger_input.h"
#include "hook_capture/virtual_keys.h"
#include "logging/log.h"
#include "macro_engine/engine.h"
#include "macro_engine/safety.h"
#include "platform/input_sink.h"
#include "records/macro_script.h"
#include "records/safety.h"

namespace keltrin::app {
namespace {

using logging::Level;
using logging::Span;

void ping(shell::Invoke& invoke) {
  {
    Span span(Level::Info, std::string(kLogTarget), "ping");
    LOG_DEBUG(kLogTarget, "ping command invoked");
  }
  invoke.resolve(json::Value("pong"));
}

// The reply stays null, as for every decoded call: a hotkey stored or imported before it was checked
// can still arrive here, and this line says why its macro or toggle never fires.
void warn_unwatched(std::string_view role, const std::string& text, const hook_capture::WatchedCombo& watched,
                    std::string_view consequence) {
  if (!watched.unwatchable_piece) return;
  LOG_WARN(kLogTarget, "{} \"{}\" is not watched: its piece \"{}\" names no key the hook reports, so {}",
           role, text, *watched.unwatchable_piece, consequence);
}

void set_active_macro(shell::Invoke& invoke) {
  auto script = invoke.arg("script", records::decode_macro_script);
  if (!script) return;
  auto active = invoke.arg("active", decode_flag);
  if (!active) return;
  auto combo = invoke.arg("combo", decode_text);
  if (!combo) return;
  auto toggle = invoke.arg("toggleHotkey", decode_text);
  if (!toggle) return;
  {
    Span span(Level::Info, std::string(kLogTarget), "set_active_macro");
    macro_engine::start_engine();
    // Recorded hotkeys name a key by the character it types ("shift+!"); the hook names it by its
    // key, looked up once here on the keyboard layout the hotkey was recorded on.
    platform::InputSink& layout = platform::system_input_sink();
    hook_capture::WatchedCombo trigger_watch = hook_capture::watched_combo(*combo, layout);
    hook_capture::WatchedCombo toggle_watch = hook_capture::watched_combo(*toggle, layout);
    warn_unwatched("trigger", *combo, trigger_watch, "the macro is not armed");
    warn_unwatched("toggle", *toggle, toggle_watch, "it never arms or disarms");
    // store_active_macro has released the binding's lock when it returns, so the Stop below never
    // waits on the hook thread while holding it.
    const bool armed = hook_capture::store_active_macro(
        std::move(*script), *active, std::move(trigger_watch.keys), std::move(toggle_watch.keys));
    if (!armed) macro_engine::send_stop_command();
  }
  invoke.resolve(json::Value());
}

void update_safety_settings(shell::Invoke& invoke) {
  auto settings = invoke.arg("settings", records::decode_safety_settings);
  if (!settings) return;
  {
    Span span(Level::Info, std::string(kLogTarget), "update_safety_settings");
    macro_engine::store_safety_settings(std::move(*settings));
  }
  invoke.resolve(json::Value());
}

void get_permissions_state(shell::Invoke& invoke) {
  std::string state;
  {
    Span span(Level::Info, std::string(kLogTarget), "get_permissions_state");
    state = records::encode_permissions_state();
  }
  resolve_json_text(invoke, state);
}

void restart_app(shell::Invoke& invoke) {
  const shell::AppHandle app = invoke.app();
  // The span is never left in the program: the restart ends the process.
  Span span(Level::Info, std::string(kLogTarget), "restart_app");
  app.restart();
}

}  // namespace

bool handle_sync_command(shell::Invoke& invoke) {
  const std::string& name = invoke.command();
  if (name == "ping") {
    ping(invoke);
  } else if (name == "set_active_macro") {
    set_active_macro(invoke);
  } else if (name == "update_safety_settings") {
    update_safety_settings(invoke);
  } else if (name == "get_permissions_state") {
    get_permissions_state(invoke);
  } else if (name == "restart_app") {
    restart_app(invoke);
  } else {
    return false;
  }
  return true;
}

}  // namespace keltrin::app
