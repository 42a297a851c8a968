#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/run.h"
#include "shell/gtk/front_end.h"

int main(int argc, char** argv) {
  // Never destroyed: detached threads may emit events through it while the process exits.
  auto* front_end = new keltrin::shell::gtk::GtkFrontEnd(std::vector<std::string>(argv, argv + argc));
  const int code = keltrin::app::main_entry(*front_end, {});
  // The process ends here with its threads still running (hook, telemetry, an update check in the
  // middle of a download): returning from main would run the libraries' exit handlers and static
  // destructors under them. Flush what was written and end without them.
  std::fflush(nullptr);
  std::_Exit(code);
}
