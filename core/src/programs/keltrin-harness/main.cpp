#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/run.h"
#include "shell/harness/harness.h"

int main(int argc, char** argv) {
  namespace harness = keltrin::shell::harness;
  const auto options = harness::parse_options(std::vector<std::string>(argv + 1, argv + argc));
  keltrin::app::StartupOptions startup;
  if (options) startup.data_dir = options->data_dir;
  const int code = keltrin::app::main_entry(harness::program_front_end(options), std::move(startup));
  // The process ends here with its threads still running (hook, telemetry, an update check in the
  // middle of a download): returning from main would run the libraries' exit handlers and static
  // destructors under them. Flush what was written and end without them.
  std::fflush(nullptr);
  std::_Exit(code);
}
