// The windows build of the harness runs on the real system, which has no simulated desktop to drive:
// the hook, foreground and input_log requests are refused there.
#include "shell/harness/harness.h"

namespace keltrin::shell::harness {
namespace {
constexpr const char* kNoDesktop = "only the Linux build's simulated desktop takes this request";
}

Result<std::string> push_hook_event(const json::Value&) {
  return Err(kNoDesktop);
}
Result<std::string> set_foreground(const json::Value&) {
  return Err(kNoDesktop);
}
Result<std::string> take_input_log() {
  return Err(kNoDesktop);
}

}  // namespace keltrin::shell::harness
