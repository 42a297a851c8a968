/*
 * Builds the production process, shell-open and updater plugins by binding each one's seam to the
 * platform's own function. It also formats a channel's event name as the prefix followed by the
 * id, as in "channel:7", and accepts a channel argument only when it is an unsigned integer.
 */
#include "shell/plugins.h"

#include <fmt/format.h>

#include "platform/open_url.h"
#include "platform/process_launch.h"
#include "shell/process_plugin.h"
#include "shell/shell_open.h"
#include "shell/updater/updater.h"
#include "shell/updater/updater_plugin.h"

namespace keltrin::shell {

std::string channel_event(std::uint64_t id) {
  return fmt::format("{}{}", kChannelEventPrefix, id);
}

Result<std::uint64_t> decode_channel(const json::Value& value) {
  if (value.kind() != json::Kind::Unsigned) return Err("expected a channel id");
  return value.as_unsigned();
}

std::unique_ptr<Plugin> make_process_plugin() {
  return make_process_plugin([](int code) { platform::exit_process(code); });
}

std::unique_ptr<Plugin> make_shell_open_plugin() {
  return make_shell_open_plugin([](std::string_view url) { return platform::open_url(url); });
}

std::unique_ptr<Plugin> make_updater_plugin() {
  return updater::make_updater_plugin(
      [](const AppHandle& app) { return updater::system_updater(app.context()); });
}

}  // namespace keltrin::shell
