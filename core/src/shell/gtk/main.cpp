#include <cstdio>
#include <cstdlib>

#include "shell/gtk/front_end.h"

int main(int argc, char** argv) {
  const int code = keltrin::shell::gtk::desktop_main(argc, argv);
  // The process ends here with its threads still running (hook, telemetry, an update check in the
  // middle of a download): returning from main would run the libraries' exit handlers and static
  // destructors under them. Flush what was written and end without them.
  std::fflush(nullptr);
  std::_Exit(code);
}
