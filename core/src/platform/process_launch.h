// Starting another program (the installer of an update) and ending this one.
//
// The updater hands a verified package to the system through ProcessLauncher; the windows build
// starts it with CreateProcessW, the Linux builds' simulated desktop records the request and runs
// nothing, so that tests can see what would have started. A bare program name (no folder) is looked
// up in the system's own program folder only, never in the current folder or the search path.
//
// Thread safety: launch and the stand-in's record may be used from any thread; so may the exit
// preparation's two functions.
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

// Ends this process at once with `code`, after the exit preparation (below). Static destructors do
// not run: detached threads of the program may still be working, and nothing of the program needs
// flushing except the standard streams, which are flushed first.
[[noreturn]] void exit_process(int code);

// What must happen before the process ends by any of its own roads (exit_process, a restart, the end
// of the event loop): the engine lets go of the keys and buttons a macro holds, which would otherwise
// stay down system-wide after the process is gone. The program sets it once, when the engine starts;
// prepare_for_exit runs it on the calling thread, and does nothing while none is set. The
// preparation bounds its own wait.
void set_exit_preparation(void (*prepare)());
void prepare_for_exit();

// Whether a started installer needs this process to end (Windows: it replaces the running
// program's files and starts the new version itself). The simulated desktop keeps running, so that
// the program's own restart follows.
bool installer_needs_exit();

}  // namespace keltrin::platform
