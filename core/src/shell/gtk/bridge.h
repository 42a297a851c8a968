// The page bridge of the window front end: what the page sees of the shell and how its calls reach
// the shell core, without any GTK in it.
//
// The bridge script (ui/bridge/page-bridge.js, embedded at build time) is injected into the
// application's own pages before any page script. It defines window.__SHELL_INTERNALS__ with invoke
// (bare command names and "plugin:<name>|<op>"), listen (resolving to an unlisten function), setTitle
// and Channel (a callback the shell posts messages to in order, sent as its id in the arguments).
// Each call goes to the window through the post function of the web-process extension, as JSON text
// carrying a token that only the injected script knows; the extension names the frame that posted,
// so a frame of another origin inside the page cannot speak for the page. Replies come back as JSON
// envelopes ({"ok":..,"value":..}); the bridge resolves with the value or rejects with it unchanged.
//
// The page's event subscriptions and its title setter are the plugins every front end registers
// (shell/front_end_plugins.h); the window delivers each event to the listeners of its table.
//
// Thread safety: the free functions may be called from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json/value.h"
#include "shell/channel.h"
#include "shell/invoke.h"
#include "util/result.h"

namespace keltrin::shell::gtk {

// The scheme and origin the embedded pages are served under. A development build (the CMake option
// KELTRIN_UI_DEV_SERVER) takes its pages from Vite's development server instead, so that page edits
// show without a rebuild; that origin is then the application's own. kPagePattern is the origin as
// WebKit's URL patterns name it (they carry no port).
inline constexpr std::string_view kScheme = "keltrin";
#ifdef KELTRIN_UI_DEV_SERVER
inline constexpr std::string_view kOrigin = "http://127.0.0.1:1420";
inline constexpr std::string_view kPagePattern = "http://127.0.0.1/*";
#else
inline constexpr std::string_view kOrigin = "keltrin://localhost";
inline constexpr std::string_view kPagePattern = "keltrin://localhost/*";
#endif
// The function the web-process extension gives every frame, through which the bridge posts, and
// the name of the messages it carries to the window.
inline constexpr std::string_view kPostFunction = "__KELTRIN_POST__";
inline constexpr std::string_view kBridgeMessage = "keltrin-bridge";

// The address of an embedded page: kOrigin, "/", the page's path.
std::string page_address(std::string_view page);
// Whether an address is one of the application's own pages (exactly our origin, any path).
bool is_local_page(std::string_view address);

// The bridge script with its token written in. The token must be hex text (shell::make_nonce).
std::string bridge_script(std::string_view token);

// Reads one message of the bridge: {"token":"..","cmd":"..","args":..}. Refused when it is not such
// an object or its token is not `token`.
Result<InvokeRequest> parse_bridge_message(std::string_view text, std::string_view token);

// The frame a message came from, as the web-process extension saw it: whether it is the main frame,
// and the origin of its document ("null" for an opaque one).
struct MessageSender {
  bool main_frame = false;
  std::string_view origin;
};

// Reads a message that reached the window into the shell's request for the window `window_label`;
// refused as parse_bridge_message refuses. The request counts as coming from our own page only when
// the frame that sent it is the main frame, its document is of our origin, and the main frame still
// shows one of our pages (`main_frame_address`; a message may arrive after a navigation). The token
// is the second guard: only the bridge knows it, and it is injected into our own pages' top frames.
Result<InvokeRequest> read_page_message(std::string_view text, std::string_view token,
                                        std::string_view window_label, const MessageSender& sender,
                                        std::string_view main_frame_address);

// The reply envelope handed back to the bridge.
std::string reply_envelope(const Reply& reply);

// The script that hands `message_json` (compact JSON text) to the page's callback `callback` (a
// listener or a channel).
std::string delivery_script(std::uint64_t callback, std::string_view message_json);

// The message a listener receives: {"event":...,"id":...,"payload":...}, with the payload as written.
std::string listener_message(std::string_view event, std::uint64_t listener_id,
                             std::string_view payload_json);

}  // namespace keltrin::shell::gtk
