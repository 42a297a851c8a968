// The stand-in hook facility of the Linux builds: a queue that tests and tools push keyboard and
// mouse records into, as the low-level hooks of Windows would.
//
// Once started it also receives every key and button record that the stand-in SendInput accepts,
// marked injected, because Windows hands a program's own synthesised input to the low-level hooks
// with the injected flag set. That is what keeps the executor's own typing from re-triggering a
// hotkey, and it is shown on Linux through this loop-back.
//
// Thread safety: the push functions and close may be called from any thread; try_pop from the one
// consuming thread; start from any thread.
#pragma once

#include <atomic>

#include "platform/hook_facility.h"

namespace keltrin::platform {

class StandinHookFacility final : public HookFacility {
 public:
  // Refuses a second start, as the real facility does.
  Result<void> start() override;
  HookPoll try_pop(HookEvent& out) override;

  void push(const HookEvent& event);
  void push_key(std::uint32_t vk_code, KeyTransition transition, Injected injected = Injected::No);
  void push_mouse(MouseHookKind kind, MouseHookButton button, Injected injected = Injected::No);
  // Ends the consumer's loop once it has taken what is queued.
  void close();

  bool started() const { return started_.load(); }

 private:
  HookQueue queue_;
  std::atomic<bool> started_{false};
};

// The process-wide stand-in, the same object as global_hook_facility() in the Linux builds.
StandinHookFacility& standin_hook_facility();

}  // namespace keltrin::platform
