/*
 * Builds the three plugins with the process's real system seams: exit goes to
 * platform::exit_process, opening an address to platform::open_url, and the updater is made on
 * each call from the application's configuration.
 */
#include "app/plugins.h"

#include "platform/open_url.h"
#include "platform/process_launch.h"
#include "shell/process_plugin.h"
#include "shell/shell_open.h"
#include "shell/updater/updater.h"
#include "shell/updater/updater_plugin.h"

namespace keltrin::app {

std::unique_ptr<shell::Plugin> make_process_plugin() {
  return shell::make_process_plugin([](int code) { platform::exit_process(code); });
}

std::unique_ptr<shell::Plugin> make_shell_open_plugin() {
  return shell::make_shell_open_plugin([](std::string_view url) { return platform::open_url(url); });
}

std::unique_ptr<shell::Plugin> make_updater_plugin() {
  return shell::updater::make_updater_plugin(
      [](const shell::AppHandle& app) { return shell::updater::system_updater(app.context()); });
}

}  // namespace keltrin::app
