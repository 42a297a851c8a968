// The program's tables of embedded files (the record is util::EmbeddedFile, see
// cmake/KeltrinEmbed.cmake).
//
// Three tables are declared here: the application's data files (config/), the shell's own data
// files (its permission catalogue) and the page's files (the built web UI). The window front end has
// one of its own, the page bridge's script (shell/gtk/bridge.cpp). All are constant arrays with
// static storage; reading them is safe from any thread.
#pragma once

#include <span>
#include <string_view>

#include "util/embedded_file.h"

namespace keltrin::shell {

using util::EmbeddedFile;
using EmbeddedFiles = std::span<const EmbeddedFile>;

// The file of the table with exactly this path, or null.
const EmbeddedFile* find_file(EmbeddedFiles files, std::string_view path);

}  // namespace keltrin::shell

namespace keltrin::embedded {
// The data files of config/, with the build settings filled in.
std::span<const shell::EmbeddedFile> config_files();
// The shell's own data files (its permission catalogue).
std::span<const shell::EmbeddedFile> shell_files();
// The page's files: the built web UI (ui/).
std::span<const shell::EmbeddedFile> page_files();
}  // namespace keltrin::embedded
