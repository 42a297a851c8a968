// The plugins `run` registers, in this order: process (exit, restart), shell-open (open an address
// in the system's default handler) and updater (check, download, install, download and install),
// each with the program's own system seams. Tests build them with seams of their own through
// shell/process_plugin.h, shell/shell_open.h and shell/updater/updater_plugin.h.
//
// Channels: an operation that reports progress (the updater's download) takes a channel argument,
// the page's callback id for it (an unsigned integer). Each message goes back through the front
// end's EventEmitter as the event channel_event(id) with the message as its payload; a front end
// hands such an event to that channel's callback alone, in order, and never to listeners.
//
// Thread safety: as Plugin (invoke.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "json/value.h"
#include "shell/invoke.h"
#include "util/result.h"

namespace keltrin::shell {

// The addresses the shell-open plugin's open operation accepts by default (web, mail and telephone
// addresses), as an ECMAScript regular expression.
inline constexpr std::string_view kShellOpenScope = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

// The events that carry channel messages are named this prefix followed by the channel's id.
inline constexpr std::string_view kChannelEventPrefix = "channel:";
std::string channel_event(std::uint64_t id);
// A channel argument: the page's callback id.
Result<std::uint64_t> decode_channel(const json::Value& value);

std::unique_ptr<Plugin> make_process_plugin();
std::unique_ptr<Plugin> make_shell_open_plugin();
std::unique_ptr<Plugin> make_updater_plugin();

}  // namespace keltrin::shell
