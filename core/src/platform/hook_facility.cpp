/*
 * Turns the arguments of one low-level keyboard or mouse hook call into a portable record, and
 * queues records for a consumer. Both translate functions drop calls whose code is not the action
 * code. They map the message to a transition, or to a kind and button, and read the injected mark
 * from the data's flags through injected_mark. HookQueue guards its deque and closed flag with one
 * mutex.
 */
#include "platform/hook_facility.h"

namespace keltrin::platform {
namespace {

// Either bit of the mask counts, and null data gives Unknown whatever flags were passed. For
// example, the keyboard mask is 0x12, so flags 0x12 give Yes and flags 0x01 give No.
Injected injected_mark(const void* data, std::uint32_t flags, std::uint32_t mask) {
  if (data == nullptr) return Injected::Unknown;
  return (flags & mask) != 0 ? Injected::Yes : Injected::No;
}

struct MouseMeaning {
  MouseHookKind kind;
  MouseHookButton button;
};

// Messages not listed here (moves, wheel turns, X-button double clicks) give Other for both kind
// and button.
MouseMeaning mouse_meaning(std::uintptr_t message) {
  switch (message) {
    case kMsgLButtonDown:
      return {MouseHookKind::ButtonDown, MouseHookButton::Left};
    case kMsgLButtonUp:
      return {MouseHookKind::ButtonUp, MouseHookButton::Left};
    case kMsgRButtonDown:
      return {MouseHookKind::ButtonDown, MouseHookButton::Right};
    case kMsgRButtonUp:
      return {MouseHookKind::ButtonUp, MouseHookButton::Right};
    case kMsgMButtonDown:
      return {MouseHookKind::ButtonDown, MouseHookButton::Middle};
    case kMsgMButtonUp:
      return {MouseHookKind::ButtonUp, MouseHookButton::Middle};
    case kMsgXButtonDown:
      return {MouseHookKind::ButtonDown, MouseHookButton::Other};
    case kMsgXButtonUp:
      return {MouseHookKind::ButtonUp, MouseHookButton::Other};
    // Double clicks keep their button but are not presses of their own.
    case kMsgLButtonDblClk:
      return {MouseHookKind::Other, MouseHookButton::Left};
    case kMsgRButtonDblClk:
      return {MouseHookKind::Other, MouseHookButton::Right};
    case kMsgMButtonDblClk:
      return {MouseHookKind::Other, MouseHookButton::Middle};
    default:
      return {MouseHookKind::Other, MouseHookButton::Other};
  }
}

}  // namespace

std::optional<HookEvent> translate_keyboard_hook(int code, std::uintptr_t message,
                                                 const KeyboardHookData* data) {
  // The message and data are not looked at in this case, so no record is queued for the call.
  if (code != kHookCodeAction) return std::nullopt;
  KeyboardHookEvent event;
  switch (message) {
    case kMsgKeyDown:
    case kMsgSysKeyDown:
      event.transition = KeyTransition::Down;
      break;
    case kMsgKeyUp:
    case kMsgSysKeyUp:
      event.transition = KeyTransition::Up;
      break;
    default:
      event.transition = KeyTransition::Other;
      break;
  }
  event.vk_code = data != nullptr ? data->vk_code : 0;
  event.injected =
      injected_mark(data, data != nullptr ? data->flags : 0, kKeyFlagInjected | kKeyFlagLowerIlInjected);
  return event;
}

std::optional<HookEvent> translate_mouse_hook(int code, std::uintptr_t message, const MouseHookData* data) {
  if (code != kHookCodeAction) return std::nullopt;
  const MouseMeaning meaning = mouse_meaning(message);
  MouseHookEvent event;
  event.kind = meaning.kind;
  event.button = meaning.button;
  event.injected =
      injected_mark(data, data != nullptr ? data->flags : 0, kMouseFlagInjected | kMouseFlagLowerIlInjected);
  return event;
}

void HookQueue::push(const HookEvent& event) {
  std::lock_guard lock(mutex_);
  // The closed flag is read under the same lock that try_pop takes, so no record can arrive after
  // the consumer has been told Closed.
  if (!closed_) events_.push_back(event);
}

// `out` is written only when Event is returned; on Empty or Closed it keeps what it held.
HookPoll HookQueue::try_pop(HookEvent& out) {
  std::lock_guard lock(mutex_);
  if (!events_.empty()) {
    out = events_.front();
    events_.pop_front();
    return HookPoll::Event;
  }
  return closed_ ? HookPoll::Closed : HookPoll::Empty;
}

void HookQueue::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
}

}  // namespace keltrin::platform
