// The process plugin: "plugin:process|exit" ({"code": <integer>}) ends the program with that exit
// code; "plugin:process|restart" restarts it through the shell. Neither replies: the process ends.
//
// Thread safety: as Plugin (invoke.h); invoked on the event-loop thread.
#pragma once

#include <functional>
#include <memory>

#include "shell/invoke.h"

namespace keltrin::shell {

// `exit_process` ends the process with the code (the program's: platform::exit_process).
std::unique_ptr<Plugin> make_process_plugin(std::function<void(int)> exit_process);

}  // namespace keltrin::shell
