// The process entry and `run`, the library entry that every front end of the program goes through.
//
// `run` installs logging (the KELTRIN_LOG filter in front of the console and ETW sinks), assembles
// the application on the shell (the process, shell-open and updater plugins, the start-up hook, the
// command dispatcher, in that order), builds the application configuration on a thread of its own
// with an 8 MiB stack and hands the main thread to the front end's event loop. `main_entry` turns
// its outcome into the exit code: 0 when the event loop ended, 1 (after the ERROR line "failed to
// run application: <text>" under the target `Keltrin`) when run failed. When the configuration
// cannot be built, or its thread cannot be created, the process ends at once with exit code 101.
// When the event loop ends, `run` closes the library (database::Database::close), so that
// keltrin.db alone holds it after the program has quit. Before main_entry returns, the engine lets
// go of held input (the process's exit preparation).
//
// Thread safety: both are called once, on the main thread, before any other thread of the program
// exists.
#pragma once

#include <functional>

#include "app/setup.h"
#include "shell/app_context.h"
#include "shell/front_end.h"
#include "util/result.h"
#include "util/thread.h"

namespace keltrin::app {

// What tests replace: how the configuration is built and how its thread is created.
struct RunSeams {
  std::function<Result<shell::AppContext>()> build_context;  // default: the embedded configuration
  std::function<Result<util::Thread>(util::StackSize, std::move_only_function<void()>)>
      spawn;  // default: util
};

Result<void> run(shell::FrontEnd& front_end, StartupOptions options, RunSeams seams = {});

// The process entry: run once, then the exit code (0 or 1).
int main_entry(shell::FrontEnd& front_end, StartupOptions options, RunSeams seams = {});

}  // namespace keltrin::app
