// Channels: an operation that reports progress (the updater's download) takes a channel argument,
// the page's callback id for it (an unsigned integer). Each message goes back through the front
// end's EventEmitter as the event channel_event(id) with the message as its payload; a front end
// hands such an event to that channel's callback alone, in order, and never to listeners.
//
// Thread safety: plain functions of their arguments; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"
#include "util/result.h"

namespace keltrin::shell {

// The events that carry channel messages are named this prefix followed by the channel's id.
inline constexpr std::string_view kChannelEventPrefix = "channel:";
std::string channel_event(std::uint64_t id);
// The channel id an event name addresses ("channel:<id>"), if it is one.
std::optional<std::uint64_t> channel_of(std::string_view event);
// A channel argument: the page's callback id.
Result<std::uint64_t> decode_channel(const json::Value& value);

}  // namespace keltrin::shell
