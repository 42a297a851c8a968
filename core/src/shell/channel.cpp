/*
 * Builds and parses the event names that carry channel messages ("channel:<id>"), and reads a
 * channel id argument from JSON.
 */
#include "shell/channel.h"

#include <charconv>

#include <fmt/format.h>

namespace keltrin::shell {

std::string channel_event(std::uint64_t id) {
  return fmt::format("{}{}", kChannelEventPrefix, id);
}

// Everything after the prefix must be digits that fit in 64 bits, so "channel:12x" and "channel:"
// both give nothing.
std::optional<std::uint64_t> channel_of(std::string_view event) {
  if (!event.starts_with(kChannelEventPrefix)) return std::nullopt;
  const auto digits = event.substr(kChannelEventPrefix.size());
  std::uint64_t id = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return id;
}

Result<std::uint64_t> decode_channel(const json::Value& value) {
  if (value.kind() != json::Kind::Unsigned) return Err("expected a channel id");
  return value.as_unsigned();
}

}  // namespace keltrin::shell
