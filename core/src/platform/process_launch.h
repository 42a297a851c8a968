// Starting another program (the installer of an update) and ending this one.
//
// The updater hands a verified package to the system through ProcessLauncher; the windows build
// starts it with CreateProcessW, the Linux builds' simulated desktop records the request and runs
// nothing, so that tests can see what would have started. A bare program name (no folder) is looked
// up in the system's own program folder only, never in the current folder or the search path.
//
// Thread safety: launch and the stand-in's record may be used from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "util/result.h"

namespace keltrin::platform {

struct ProcessLaunch {
  std::filesystem::path program;
  std::vector<std::string> arguments;  // each one argument of the program, quoted by the launcher
  bool operator==(const ProcessLaunch&) const = default;
};

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // Starts the program and returns without waiting for it.
  virtual Result<void> launch(const ProcessLaunch& request) = 0;
};

ProcessLauncher& system_process_launcher();

// Ends this process at once with `code`. Static destructors do not run: detached threads of the
// program may still be working, and nothing of the program needs flushing except the standard
// streams, which are flushed first.
[[noreturn]] void exit_process(int code);

// Whether a started installer needs this process to end (Windows: it replaces the running
// program's files and starts the new version itself). The simulated desktop keeps running, so that
// the program's own restart follows.
bool installer_needs_exit();

namespace standin {
// Every launch the simulated desktop received, oldest first (Linux builds only).
std::vector<ProcessLaunch> launched_processes();
}  // namespace standin

}  // namespace keltrin::platform
