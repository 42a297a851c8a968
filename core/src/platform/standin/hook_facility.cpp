#include "platform/standin/hook_facility.h"

#include "platform/standin/input_sink.h"

namespace keltrin::platform {
namespace {

constexpr std::uint32_t kVkShift = 0x10, kVkControl = 0x11, kVkMenu = 0x12, kVkPacket = 0xE7;
constexpr std::uint32_t kVkLeftShift = 0xA0, kVkLeftControl = 0xA2, kVkRightControl = 0xA3;
constexpr std::uint32_t kVkLeftMenu = 0xA4, kVkRightMenu = 0xA5;

// Keys whose scan code comes with the extended prefix; their plain twins share the scan code (the
// arrows and the keypad digits, Delete and the keypad point, ...).
bool is_extended_vk(std::uint32_t vk) {
  return (vk >= 0x21 && vk <= 0x28) || vk == 0x2D || vk == 0x2E || vk == 0x5B || vk == 0x6F;
}

// The virtual key a low-level hook reports for an injected key record: Windows looks scan-code input
// up in the layout, reports Unicode input as VK_PACKET and names the side of a generic modifier.
std::uint32_t hook_virtual_key(const InputRecord& record) {
  const bool extended = (record.flags & kKeyEventExtendedKey) != 0;
  std::uint32_t vk = record.vk;
  if ((record.flags & kKeyEventUnicode) != 0) return kVkPacket;
  if ((record.flags & kKeyEventScanCode) != 0) {
    vk = 0;
    for (std::uint32_t candidate = 1; candidate < 0x100; ++candidate) {
      if (standin::us_scan_code(candidate) != record.scan) continue;
      if (vk == 0) vk = candidate;
      if (is_extended_vk(candidate) == extended) {
        vk = candidate;
        break;
      }
    }
  }
  switch (vk) {
    case kVkShift:
      return kVkLeftShift;
    case kVkControl:
      return extended ? kVkRightControl : kVkLeftControl;
    case kVkMenu:
      return extended ? kVkRightMenu : kVkLeftMenu;
    default:
      return vk;
  }
}

// What the hooks see of one record the stand-in SendInput took: each key record is one event, and a
// mouse record gives one event per button transition it carries.
void feed_back(StandinHookFacility& hooks, const InputRecord& record) {
  if (record.is_keyboard()) {
    const KeyTransition transition =
        (record.flags & kKeyEventKeyUp) != 0 ? KeyTransition::Up : KeyTransition::Down;
    hooks.push_key(hook_virtual_key(record), transition, Injected::Yes);
    return;
  }
  struct Flag {
    std::uint32_t bit;
    MouseHookKind kind;
    MouseHookButton button;
  };
  constexpr Flag kFlags[] = {
      {kMouseEventLeftDown, MouseHookKind::ButtonDown, MouseHookButton::Left},
      {kMouseEventLeftUp, MouseHookKind::ButtonUp, MouseHookButton::Left},
      {kMouseEventRightDown, MouseHookKind::ButtonDown, MouseHookButton::Right},
      {kMouseEventRightUp, MouseHookKind::ButtonUp, MouseHookButton::Right},
      {kMouseEventMiddleDown, MouseHookKind::ButtonDown, MouseHookButton::Middle},
      {kMouseEventMiddleUp, MouseHookKind::ButtonUp, MouseHookButton::Middle},
  };
  for (const Flag& flag : kFlags) {
    if ((record.flags & flag.bit) != 0) hooks.push_mouse(flag.kind, flag.button, Injected::Yes);
  }
}

}  // namespace

Result<void> StandinHookFacility::start() {
  if (started_.exchange(true)) return Err("the hook facility was already started");
  // Like Windows, the simulated desktop shows its own synthesised input to the hooks only while
  // they are installed.
  if (this == &standin_hook_facility()) {
    standin::desktop_input().set_feedback([this](const InputRecord& record) { feed_back(*this, record); });
  }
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
