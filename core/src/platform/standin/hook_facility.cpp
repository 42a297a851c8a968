#include "platform/standin/hook_facility.h"

namespace keltrin::platform {

Result<void> StandinHookFacility::start() {
  if (started_.exchange(true)) return Err("the hook facility was already started");
  return {};
}

HookPoll StandinHookFacility::try_pop(HookEvent& out) {
  return queue_.try_pop(out);
}

void StandinHookFacility::push(const HookEvent& event) {
  queue_.push(event);
}

void StandinHookFacility::push_key(std::uint32_t vk_code, KeyTransition transition, Injected injected) {
  queue_.push(KeyboardHookEvent{vk_code, transition, injected});
}

void StandinHookFacility::push_mouse(MouseHookKind kind, MouseHookButton button, Injected injected) {
  queue_.push(MouseHookEvent{kind, button, injected});
}

void StandinHookFacility::close() {
  queue_.close();
}

StandinHookFacility& standin_hook_facility() {
  // Never destroyed: a detached hook thread may still poll it while the process exits.
  static StandinHookFacility* facility = new StandinHookFacility;
  return *facility;
}

HookFacility& global_hook_facility() {
  return standin_hook_facility();
}

}  // namespace keltrin::platform
