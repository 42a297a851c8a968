// The hook records as the hook procedures make them from Windows' messages and flags, the queue
// between the hooks and the hook thread, and the executable file name of the foreground lookup.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/foreground_program.h"
#include "platform/hook_facility.h"

namespace keltrin::platform {
namespace {

using KT = KeyTransition;

TEST(HookTranslation, KeyboardMessagesAndFlags) {
  struct Case {
    std::uintptr_t message;
    std::uint32_t flags;
    KeyboardHookEvent expected;
  };
  const std::vector<Case> cases = {
      {kMsgKeyDown, 0x00, {0x41, KT::Down, Injected::No}},
      {kMsgKeyUp, 0x80, {0x41, KT::Up, Injected::No}},  // LLKHF_UP alone is not injected
      {kMsgSysKeyDown, 0x20, {0x41, KT::Down, Injected::No}},
      {kMsgSysKeyUp, 0xA0, {0x41, KT::Up, Injected::No}},
      {kMsgKeyDown, kKeyFlagInjected, {0x41, KT::Down, Injected::Yes}},
      {kMsgKeyUp, kKeyFlagInjected | 0x80, {0x41, KT::Up, Injected::Yes}},
      {kMsgKeyDown, kKeyFlagLowerIlInjected, {0x41, KT::Down, Injected::Yes}},
      {kMsgKeyDown, 0x01, {0x41, KT::Down, Injected::No}},  // LLKHF_EXTENDED
      {0x0102, 0x00, {0x41, KT::Other, Injected::No}},      // WM_CHAR: not a transition
  };
  for (const Case& c : cases) {
    const KeyboardHookData data{0x41, c.flags};
    const auto event = translate_keyboard_hook(kHookCodeAction, c.message, &data);
    ASSERT_TRUE(event.has_value()) << c.message;
    EXPECT_EQ(std::get<KeyboardHookEvent>(*event), c.expected)
        << "message " << c.message << " flags " << c.flags;
  }
}

TEST(HookTranslation, MouseMessagesAndFlags) {
  using K = MouseHookKind;
  using B = MouseHookButton;
  struct Case {
    std::uintptr_t message;
    std::uint32_t flags;
    MouseHookEvent expected;
  };
  const std::vector<Case> cases = {
      {kMsgLButtonDown, 0, {K::ButtonDown, B::Left, Injected::No}},
      {kMsgLButtonUp, 0, {K::ButtonUp, B::Left, Injected::No}},
      {kMsgRButtonDown, 0, {K::ButtonDown, B::Right, Injected::No}},
      {kMsgRButtonUp, 0, {K::ButtonUp, B::Right, Injected::No}},
      {kMsgMButtonDown, 0, {K::ButtonDown, B::Middle, Injected::No}},
      {kMsgMButtonUp, 0, {K::ButtonUp, B::Middle, Injected::No}},
      {kMsgXButtonDown, 0, {K::ButtonDown, B::Other, Injected::No}},
      {kMsgXButtonUp, 0, {K::ButtonUp, B::Other, Injected::No}},
      {kMsgLButtonDblClk, 0, {K::Other, B::Left, Injected::No}},
      {kMsgXButtonDblClk, 0, {K::Other, B::Other, Injected::No}},
      {kMsgMouseMove, 0, {K::Other, B::Other, Injected::No}},
      {kMsgMouseWheel, 0, {K::Other, B::Other, Injected::No}},
      {kMsgMouseHWheel, 0, {K::Other, B::Other, Injected::No}},
      {kMsgLButtonDown, kMouseFlagInjected, {K::ButtonDown, B::Left, Injected::Yes}},
      {kMsgLButtonDown, kMouseFlagLowerIlInjected, {K::ButtonDown, B::Left, Injected::Yes}},
      {kMsgLButtonDown, 0x10, {K::ButtonDown, B::Left, Injected::No}},  // an unrelated flag bit
  };
  for (const Case& c : cases) {
    const MouseHookData data{c.flags};
    const auto event = translate_mouse_hook(kHookCodeAction, c.message, &data);
    ASSERT_TRUE(event.has_value()) << c.message;
    EXPECT_EQ(std::get<MouseHookEvent>(*event), c.expected)
        << "message " << c.message << " flags " << c.flags;
  }
}

TEST(HookTranslation, NoDataMarksTheInjectionUnknown) {
  const auto key = translate_keyboard_hook(kHookCodeAction, kMsgKeyDown, nullptr);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(std::get<KeyboardHookEvent>(*key), (KeyboardHookEvent{0, KT::Down, Injected::Unknown}));
  const auto mouse = translate_mouse_hook(kHookCodeAction, kMsgRButtonUp, nullptr);
  ASSERT_TRUE(mouse.has_value());
  EXPECT_EQ(std::get<MouseHookEvent>(*mouse),
            (MouseHookEvent{MouseHookKind::ButtonUp, MouseHookButton::Right, Injected::Unknown}));
}

TEST(HookTranslation, CallsThatCarryNoEventQueueNothing) {
  const KeyboardHookData key{0x41, 0};
  const MouseHookData mouse{0};
  for (int code : {-1, 1, 3}) {  // negative codes and HC_NOREMOVE (3) are not events to record
    EXPECT_FALSE(translate_keyboard_hook(code, kMsgKeyDown, &key).has_value()) << code;
    EXPECT_FALSE(translate_mouse_hook(code, kMsgLButtonDown, &mouse).has_value()) << code;
  }
}

TEST(HookQueue, KeepsArrivalOrderAndReportsClosedOnlyWhenDrained) {
  HookQueue queue;
  HookEvent out;
  EXPECT_EQ(queue.try_pop(out), HookPoll::Empty);
  const HookEvent first = KeyboardHookEvent{0x78, KT::Down, Injected::No};
  const HookEvent second = MouseHookEvent{MouseHookKind::ButtonDown, MouseHookButton::Left, Injected::No};
  queue.push(first);
  queue.push(second);
  queue.close();
  queue.push(KeyboardHookEvent{0x79, KT::Down, Injected::No});  // nobody is left to read it
  ASSERT_EQ(queue.try_pop(out), HookPoll::Event);
  EXPECT_EQ(out, first);
  ASSERT_EQ(queue.try_pop(out), HookPoll::Event);
  EXPECT_EQ(out, second);
  EXPECT_EQ(queue.try_pop(out), HookPoll::Closed);
}

// Two producers, like the keyboard and the mouse hook threads: each one's records stay in its own
// order and none is lost.
TEST(HookQueue, TwoProducersLoseNothing) {
  HookQueue queue;
  constexpr std::uint32_t kCount = 2000;
  std::thread keys([&] {
    for (std::uint32_t i = 0; i < kCount; ++i) queue.push(KeyboardHookEvent{i, KT::Down, Injected::No});
  });
  std::thread buttons([&] {
    for (std::uint32_t i = 0; i < kCount; ++i) queue.push(MouseHookEvent{});
  });
  keys.join();
  buttons.join();
  std::uint32_t next_key = 0, buttons_seen = 0;
  HookEvent out;
  while (queue.try_pop(out) == HookPoll::Event) {
    if (const auto* key = std::get_if<KeyboardHookEvent>(&out)) {
      EXPECT_EQ(key->vk_code, next_key++);
    } else {
      ++buttons_seen;
    }
  }
  EXPECT_EQ(next_key, kCount);
  EXPECT_EQ(buttons_seen, kCount);
}

TEST(ExecutableFileName, TakesTheLastComponent) {
  struct Case {
    std::u16string path;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {u"C:\\Windows\\notepad.exe", "notepad.exe"},
      {u"a/b", "b"},
      {u"C:\\Program Files/Tools\\code.exe", "code.exe"},
      {u"plain.exe", "plain.exe"},
      {u"C:\\Tools\\", std::nullopt},
      {u"", std::nullopt},
      {u"C:\\\u00e9dit.exe", "\u00e9dit.exe"},
      {u"C:\\\U0001F600.exe", "\U0001F600.exe"},
      {std::u16string(u"C:\\a") + char16_t(0xD800) + u".exe", "a\uFFFD.exe"},  // unpaired high surrogate
      {std::u16string(u"C:\\") + char16_t(0xDC00) + char16_t(0xD800), "\uFFFD\uFFFD"},  // reversed pair
  };
  for (const Case& c : cases) EXPECT_EQ(executable_file_name(c.path), c.expected);
}

}  // namespace
}  // namespace keltrin::platform
