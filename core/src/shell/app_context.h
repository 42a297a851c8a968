// AppContext: the one value that tells the shell what application it runs: the configuration, the
// page's embedded files, the resolved permission set and the package information.
//
// create_app_context builds it once at start-up (on a thread with a large stack, see util/thread.h)
// before the window exists; from then on it is only read: on the event-loop thread (window, page
// serving, permission checks) and by the updater on the runtime's workers.
#pragma once

#include "shell/app_config.h"
#include "shell/embedded_file.h"
#include "shell/permissions.h"
#include "util/result.h"

namespace keltrin::shell {

struct PackageInfo {
  std::string name;
  SemVer version;
};

struct AppContext {
  AppConfig config;
  EmbeddedFiles page_files;
  PermissionSet permissions;
  PackageInfo package;
};

// Builds the context from the embedded configuration and the given page files. Every input is a
// constant of the build, so the error side is reached only by a broken build (and tested as such);
// the caller treats it as a panic.
Result<AppContext> create_app_context(EmbeddedFiles page_files);

// The same from explicit configuration files and catalogue, for tests of broken inputs.
Result<AppContext> create_app_context(EmbeddedFiles page_files, EmbeddedFiles config_files,
                                      std::string_view catalogue);

}  // namespace keltrin::shell
