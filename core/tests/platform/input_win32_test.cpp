// The real SendInput, seen where the system delivers it: a low-level keyboard hook of this thread.
// Wine reports scan-code input with vkCode 0, so these tests compare scan codes and flags.
#ifdef _WIN32

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "platform/fallback_input.h"
#include "platform/input_sink.h"

namespace keltrin::platform {
namespace {

// The three hook fields the tests compare; the defaulted equality compares all of them at once.
struct Seen {
  DWORD vk, scan, flags;
  bool operator==(const Seen&) const = default;
};

// The hook procedure gets no pointer of its own, so KeyboardHook aims this at the test's vector
// for its lifetime, and only one hook can record at a time.
std::vector<Seen>* g_seen = nullptr;

// Records only HC_ACTION calls made while a vector is set, then always passes the event on so
// later hooks still see it.
LRESULT CALLBACK record_key(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION && g_seen != nullptr) {
    const auto* info = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
    g_seen->push_back(Seen{info->vkCode, info->scanCode, info->flags});
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

class KeyboardHook {
 public:
  // The vector is set before the hook exists so the first event has somewhere to go; thread id 0
  // asks for keyboard input from every thread, not just this one.
  explicit KeyboardHook(std::vector<Seen>& seen) {
    g_seen = &seen;
    hook_ = SetWindowsHookExA(WH_KEYBOARD_LL, record_key, GetModuleHandleA(nullptr), 0);
  }
  // Unhooks before clearing the pointer, so no late callback can write into a vector that has
  // gone.
  ~KeyboardHook() {
    if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
    g_seen = nullptr;
  }
  bool installed() const { return hook_ != nullptr; }

  // Pumps this thread's messages, which is where the hook runs, until `count` events have arrived
  // or five seconds have passed without them.
  void pump_until(const std::vector<Seen>& seen, std::size_t count) {
    const ULONGLONG give_up = GetTickCount64() + 5000;
    while (seen.size() < count && GetTickCount64() < give_up) {
      // Sleeps up to 50 ms or until something arrives, so the loop neither spins nor lets the
      // hook's calls wait on it.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
  }

 private:
  HHOOK hook_ = nullptr;
};

TEST(Win32Input, ScanCodeKeysReachTheHookMarkedInjected) {
  struct Case {
    std::uint16_t scan;
    bool extended;
  } cases[] = {{0x1E, false}, {0x5B, true}, {0x53, true}};
  for (const Case& c : cases) {
    std::vector<Seen> seen;
    KeyboardHook hook(seen);
    ASSERT_TRUE(hook.installed());
    // Press and release share the scan-code flag and, for extended cases, the extended flag; only
    // the release adds key-up.
    const std::uint32_t flags = kKeyEventScanCode | (c.extended ? kKeyEventExtendedKey : 0);
    const InputRecord records[] = {InputRecord::keyboard(0, c.scan, flags),
                                   InputRecord::keyboard(0, c.scan, flags | kKeyEventKeyUp)};
    // send_input reports how many events it placed, here both.
    ASSERT_EQ(system_input_sink().send_input(records), 2u);
    hook.pump_until(seen, 2);
    ASSERT_EQ(seen.size(), 2u) << "scan 0x" << std::hex << c.scan;
    const DWORD ext = c.extended ? LLKHF_EXTENDED : 0;
    EXPECT_EQ(seen[0].scan, c.scan);
    // Masking to three bits ignores any other hook flags: injected on both events, up only on the
    // release, extended exactly when the case says so.
    EXPECT_EQ(seen[0].flags & (LLKHF_INJECTED | LLKHF_UP | LLKHF_EXTENDED), LLKHF_INJECTED | ext);
    EXPECT_EQ(seen[1].scan, c.scan);
    EXPECT_EQ(seen[1].flags & (LLKHF_INJECTED | LLKHF_UP | LLKHF_EXTENDED), LLKHF_INJECTED | LLKHF_UP | ext);
  }
}

TEST(Win32Input, FallbackKeysReachTheHookByVirtualKey) {
  std::vector<Seen> seen;
  KeyboardHook hook(seen);
  ASSERT_TRUE(hook.installed());
  SendInputFallback fallback(system_input_sink());
  // The fallback is asked for an extended Insert, pressed and then released, and is checked by
  // virtual key instead of scan code.
  ASSERT_TRUE(fallback.send_virtual_key(kVkInsert, true, KeyDirection::Press));
  ASSERT_TRUE(fallback.send_virtual_key(kVkInsert, true, KeyDirection::Release));
  hook.pump_until(seen, 2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].vk, static_cast<DWORD>(VK_INSERT));
  EXPECT_EQ(seen[0].flags & (LLKHF_INJECTED | LLKHF_UP), static_cast<DWORD>(LLKHF_INJECTED));
  EXPECT_EQ(seen[1].vk, static_cast<DWORD>(VK_INSERT));
  EXPECT_EQ(seen[1].flags & (LLKHF_INJECTED | LLKHF_UP), static_cast<DWORD>(LLKHF_INJECTED | LLKHF_UP));
}

TEST(Win32Input, LayoutLookups) {
  InputSink& sink = system_input_sink();
  EXPECT_EQ(sink.map_virtual_key('A'), 0x1Eu);
  EXPECT_EQ(sink.map_virtual_key(VK_LWIN), 0x5Bu);
  EXPECT_EQ(sink.vk_key_scan('a') & 0xFF, 'A');
  // An empty batch places nothing.
  EXPECT_EQ(sink.send_input({}), 0u);
  const ScreenSize screen = primary_screen_size();
  EXPECT_GT(screen.width, 0);
  EXPECT_GT(screen.height, 0);
}

}  // namespace
}  // namespace keltrin::platform

#endif  // _WIN32
