// The plugins `run` registers, in this order: process (exit, restart), shell-open (open an address
// in the system's default handler) and updater (check, download, install, download and install),
// each with the program's own system seams. Tests build them with seams of their own through
// shell/process_plugin.h, shell/shell_open.h and shell/updater/updater_plugin.h.
//
// Thread safety: as Plugin (shell/invoke.h).
#pragma once

#include <memory>

#include "shell/invoke.h"

namespace keltrin::app {

std::unique_ptr<shell::Plugin> make_process_plugin();
std::unique_ptr<shell::Plugin> make_shell_open_plugin();
std::unique_ptr<shell::Plugin> make_updater_plugin();

}  // namespace keltrin::app
