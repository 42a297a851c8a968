#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/harness/harness.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const int code = keltrin::shell::harness::harness_main(args);
  // The process ends here with its threads still running (hook, telemetry, an update check in the
  // middle of a download): returning from main would run the libraries' exit handlers and static
  // destructors under them. Flush what was written and end without them.
  std::fflush(nullptr);
  std::_Exit(code);
}
