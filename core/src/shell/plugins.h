// The plugins `run` registers, in this order: process (exit, restart), shell-open (open an address
// in the system's default handler) and updater (check, download, install, download and install).
//
// For now each answers its operations with an error saying that it is not available in this build;
// their real work arrives with the desktop front end, behind these same factories.
//
// Thread safety: as Plugin (invoke.h).
#pragma once

#include <memory>
#include <string_view>

#include "shell/invoke.h"

namespace keltrin::shell {

// The addresses the shell-open plugin's open operation accepts by default (web, mail and telephone
// addresses), as an ECMAScript regular expression.
inline constexpr std::string_view kShellOpenScope = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

std::unique_ptr<Plugin> make_process_plugin();
std::unique_ptr<Plugin> make_shell_open_plugin();
std::unique_ptr<Plugin> make_updater_plugin();

}  // namespace keltrin::shell
