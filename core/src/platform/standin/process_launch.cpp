// The simulated desktop starts no installer: it records what it was asked to start.
#include "platform/process_launch.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace keltrin::platform {
namespace {

class RecordingLauncher final : public ProcessLauncher {
 public:
  Result<void> launch(const ProcessLaunch& request) override {
    std::lock_guard lock(mutex_);
    launched_.push_back(request);
    return {};
  }
  std::vector<ProcessLaunch> launched() const {
    std::lock_guard lock(mutex_);
    return launched_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<ProcessLaunch> launched_;
};

RecordingLauncher& recorder() {
  // Leaked on purpose: detached threads may launch while the process exits.
  static auto* launcher = new RecordingLauncher();
  return *launcher;
}

}  // namespace

ProcessLauncher& system_process_launcher() {
  return recorder();
}

void exit_process(int code) {
  prepare_for_exit();
  std::fflush(nullptr);
  std::_Exit(code);
}

bool installer_needs_exit() {
  return false;
}

std::vector<ProcessLaunch> standin::launched_processes() {
  return recorder().launched();
}

}  // namespace keltrin::platform
