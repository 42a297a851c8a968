// The simulated desktop starts no installer: it accepts what it is asked to start and starts nothing.
#include "platform/process_launch.h"

#include <cstdio>
#include <cstdlib>

namespace keltrin::platform {
namespace {

class InertLauncher final : public ProcessLauncher {
 public:
  Result<void> launch(const ProcessLaunch&) override { return {}; }
};

}  // namespace

ProcessLauncher& system_process_launcher() {
  // Leaked on purpose: detached threads may launch while the process exits.
  static auto* launcher = new InertLauncher();
  return *launcher;
}

void exit_process(int code) {
  prepare_for_exit();
  std::fflush(nullptr);
  std::_Exit(code);
}

bool installer_needs_exit() {
  return false;
}

}  // namespace keltrin::platform
