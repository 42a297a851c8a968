// The shell-open plugin: "plugin:shell|open" ({"path": <address>}) opens a web, mail or telephone
// address in the user's default program, once the address matches the plugin's scope
// (kShellOpenScope); anything else is refused and nothing runs. Replies null once the handler has
// been started.
//
// Its page script sends every click on a link that opens in a new window ("_blank") and whose
// address begins with "http://", "https://", "mailto:" or "tel:" through this operation instead of
// letting the web view navigate.
//
// Thread safety: as Plugin (invoke.h); invoked on the event-loop thread.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "shell/invoke.h"
#include "util/result.h"

namespace keltrin::shell {

// The addresses the open operation accepts by default (web, mail and telephone addresses), as an
// ECMAScript regular expression.
inline constexpr std::string_view kShellOpenScope = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

using UrlOpener = std::function<Result<void>(std::string_view url)>;

// Whether the address lies within the open operation's scope: the answer an ECMAScript search for
// kShellOpenScope gives (in the classic locale), found in a few steps whatever the address's length.
bool shell_open_allows(std::string_view url);

// `open` hands the address to the system (the program's: platform::open_url).
std::unique_ptr<Plugin> make_shell_open_plugin(UrlOpener open);

}  // namespace keltrin::shell
