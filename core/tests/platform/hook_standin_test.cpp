// The stand-in hook facility of the Linux builds: one start per process, and the simulated
// SendInput's key and button records fed back to the hooks marked injected, named as Windows'
// low-level hooks name them.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <vector>

#include "platform/standin/hook_facility.h"
#include "platform/standin/input_sink.h"

namespace keltrin::platform {
namespace {

std::vector<HookEvent> drain(HookEventSource& source) {
  std::vector<HookEvent> out;
  HookEvent event;
  while (source.try_pop(event) == HookPoll::Event) out.push_back(event);
  return out;
}

HookEvent injected_key(std::uint32_t vk, KeyTransition transition) {
  return KeyboardHookEvent{vk, transition, Injected::Yes};
}
HookEvent injected_button(MouseHookKind kind, MouseHookButton button) {
  return MouseHookEvent{kind, button, Injected::Yes};
}

TEST(StandinHookFacility, StartsOnceAndSeesSynthesisedInputMarkedInjected) {
  StandinHookFacility& hooks = standin_hook_facility();
  standin::StandinInputSink& desktop = standin::desktop_input();
  const InputRecord f9_down = InputRecord::keyboard(0x78, 0, 0);
  desktop.send_input(std::vector{f9_down});
  EXPECT_TRUE(drain(hooks).empty()) << "no hook is installed yet";

  EXPECT_EQ(&global_hook_facility(), &hooks);
  ASSERT_TRUE(hooks.start());
  EXPECT_FALSE(hooks.start()) << "the hooks start once per process";
  const std::vector<InputRecord> batch = {
      f9_down,
      InputRecord::keyboard(0x78, 0, kKeyEventKeyUp),
      InputRecord::keyboard(0, 0x1E, kKeyEventScanCode),                         // 'A' by scan code
      InputRecord::keyboard(0, 0x53, kKeyEventScanCode | kKeyEventExtendedKey),  // Delete
      InputRecord::keyboard(0, 0x53, kKeyEventScanCode),                         // keypad decimal point
      InputRecord::keyboard(0x10, 0, 0),                                         // generic Shift
      InputRecord::keyboard(0x11, 0, kKeyEventExtendedKey),                      // right Control
      InputRecord::keyboard(0, u'\u00e9', kKeyEventUnicode),
      InputRecord::mouse(0, 0, 0, kMouseEventLeftDown | kMouseEventLeftUp),
      InputRecord::mouse(5, 5, 0, kMouseEventMove),  // moves are not hook records here
      InputRecord::mouse(0, 0, 0, kMouseEventRightDown),
  };
  ASSERT_EQ(desktop.send_input(batch), batch.size());
  EXPECT_EQ(drain(hooks), (std::vector<HookEvent>{
                              injected_key(0x78, KeyTransition::Down),
                              injected_key(0x78, KeyTransition::Up),
                              injected_key(0x41, KeyTransition::Down),
                              injected_key(0x2E, KeyTransition::Down),
                              injected_key(0x6E, KeyTransition::Down),
                              injected_key(0xA0, KeyTransition::Down),
                              injected_key(0xA3, KeyTransition::Down),
                              injected_key(0xE7, KeyTransition::Down),
                              injected_button(MouseHookKind::ButtonDown, MouseHookButton::Left),
                              injected_button(MouseHookKind::ButtonUp, MouseHookButton::Left),
                              injected_button(MouseHookKind::ButtonDown, MouseHookButton::Right),
                          }));

  // Only what the system took reaches the hooks.
  desktop.push_result(1);
  desktop.send_input(std::vector{f9_down, f9_down});
  EXPECT_EQ(drain(hooks).size(), 1u);
}

}  // namespace
}  // namespace keltrin::platform

#endif
