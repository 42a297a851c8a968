#include "shell/channel.h"

#include <fmt/format.h>

namespace keltrin::shell {

std::string channel_event(std::uint64_t id) {
  return fmt::format("{}{}", kChannelEventPrefix, id);
}

Result<std::uint64_t> decode_channel(const json::Value& value) {
  if (value.kind() != json::Kind::Unsigned) return Err("expected a channel id");
  return value.as_unsigned();
}

}  // namespace keltrin::shell
