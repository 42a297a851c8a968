// The repository getters over the shell's application state: the library commands find the shared
// Database there and get a fresh repository over it for every call.
//
// The start-up hook registers the Database only when it opened; until then (and for the rest of a
// run whose start-up failed) both getters fail with "Database not initialized". Their log lines are
// the repository module's.
//
// Thread safety: callable from any thread; the state registry has its own lock.
#pragma once

#include "repository/profile_repository.h"
#include "repository/script_repository.h"
#include "shell/invoke.h"
#include "util/result.h"

namespace keltrin::app {

Result<repository::ScriptRepo> get_script_repo(const shell::AppHandle& app);
Result<repository::ProfileRepo> get_repo(const shell::AppHandle& app);

}  // namespace keltrin::app
