// What differs between the window program and the harness: where console lines go and the event
// loop. A front end is handed to app::run by its program's main.cpp, the one place that ties the two.
//
// Thread safety: both are called once, on the main thread, by app::run.
#pragma once

#include "logging/console_sink.h"
#include "shell/app_context.h"
#include "shell/shell.h"
#include "util/result.h"

namespace keltrin::shell {

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // The console sink's destination.
  virtual logging::LineWriter console() { return logging::write_stdout; }
  // Builds the shell from the assembled builder and runs the event loop on this thread until it
  // ends: calls the shell's setup once when the loop starts, then delivers the page's calls. Its
  // error is run's error.
  virtual Result<void> run_event_loop(ShellBuilder builder, AppContext context) = 0;
};

}  // namespace keltrin::shell
