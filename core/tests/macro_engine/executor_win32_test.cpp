// Plays a short macro through the real Win32 input backend and watches it arrive at low-level
// keyboard and mouse hooks installed here. Windows build only (it runs under Wine here).
#ifdef _WIN32

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "macro_engine/executor.h"
#include "macro_engine/safety.h"
#include "macro_engine/telemetry.h"
#include "platform/fallback_input.h"
#include "records/macro_script.h"
#include "util/channel.h"
#include "util/thread.h"

namespace keltrin::macro_engine {
namespace {

// One hook event: for keys the scan code and LL flags, for the mouse the message and LL flags.
struct Seen {
  bool keyboard;
  DWORD code;  // scan code, or the mouse message
  DWORD flags;
  bool operator==(const Seen&) const = default;
};

std::mutex g_mutex;
std::vector<Seen> g_seen;

LRESULT CALLBACK keyboard_hook(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION) {
    const auto* info = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
    std::lock_guard lock(g_mutex);
    // Wine reports vkCode 0 for scan-code input; scan codes and flags are what both systems agree on.
    g_seen.push_back(Seen{true, info->scanCode, info->flags & (LLKHF_INJECTED | LLKHF_UP | LLKHF_EXTENDED)});
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

LRESULT CALLBACK mouse_hook(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION && wparam != WM_MOUSEMOVE) {
    const auto* info = reinterpret_cast<const MSLLHOOKSTRUCT*>(lparam);
    std::lock_guard lock(g_mutex);
    g_seen.push_back(Seen{false, static_cast<DWORD>(wparam), info->flags & LLMHF_INJECTED});
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

std::size_t seen_count() {
  std::lock_guard lock(g_mutex);
  return g_seen.size();
}

TEST(ExecutorWin32, PlayedInputReachesLowLevelHooksInOrderMarkedInjected) {
  std::atomic<DWORD> hook_thread_id{0};
  std::atomic<bool> hooked{false};
  auto hook_thread = util::spawn_thread(util::StackSize::k2MiB, [&] {
    HHOOK keyboard = SetWindowsHookExA(WH_KEYBOARD_LL, keyboard_hook, GetModuleHandleA(nullptr), 0);
    HHOOK mouse = SetWindowsHookExA(WH_MOUSE_LL, mouse_hook, GetModuleHandleA(nullptr), 0);
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // creates this thread's message queue
    hook_thread_id = GetCurrentThreadId();
    hooked = keyboard != nullptr && mouse != nullptr;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    if (keyboard) UnhookWindowsHookEx(keyboard);
    if (mouse) UnhookWindowsHookEx(mouse);
  });
  ASSERT_TRUE(hook_thread);
  while (hook_thread_id == 0) Sleep(1);
  ASSERT_TRUE(hooked);

  auto script = std::make_shared<records::MacroScript>();
  script->name = "wine";
  script->loop_count = 1;
  for (records::ActionPayload a : std::vector<records::ActionPayload>{
           records::KeyPress{"b"}, records::KeyDown{"shift"}, records::KeyUp{"shift"},
           records::MouseClick{"left"}, records::KeyPress{"delete"}}) {
    script->actions.push_back(records::MacroAction{std::move(a)});
  }

  auto [sender, receiver] = util::make_channel<EngineCommand>();
  ASSERT_TRUE(sender.send(StartCommand{script}));
  auto executor = util::spawn_thread(util::StackSize::k2MiB, [receiver = std::move(receiver)]() mutable {
    platform::InputSink& sink = platform::system_input_sink();
    platform::SendInputFallback fallback(sink);
    TelemetryHub telemetry;
    SafetyStore safety;
    const ExecutorDeps deps{
        platform::system_clock(), platform::system_thread_control(), sink, fallback, telemetry, safety};
    ChannelCommandSource commands(std::move(receiver));
    run_executor(deps, commands);
  });
  ASSERT_TRUE(executor);

  constexpr std::size_t kExpected = 8;
  for (int i = 0; i < 500 && seen_count() < kExpected; ++i) Sleep(10);
  { auto drop = std::move(sender); }  // closes the channel: the executor lets go and ends
  executor->join();
  PostThreadMessageA(hook_thread_id, WM_QUIT, 0, 0);
  hook_thread->join();

  constexpr DWORD kInjected = LLKHF_INJECTED, kUp = LLKHF_UP, kExt = LLKHF_EXTENDED;
  std::lock_guard lock(g_mutex);
  EXPECT_THAT(g_seen, ::testing::ElementsAre(Seen{true, 0x30, kInjected}, Seen{true, 0x30, kInjected | kUp},
                                             Seen{true, 0x2A, kInjected}, Seen{true, 0x2A, kInjected | kUp},
                                             Seen{false, WM_LBUTTONDOWN, LLMHF_INJECTED},
                                             Seen{false, WM_LBUTTONUP, LLMHF_INJECTED},
                                             Seen{true, 0x53, kInjected | kExt},
                                             Seen{true, 0x53, kInjected | kExt | kUp}));
}

}  // namespace
}  // namespace keltrin::macro_engine

#endif  // _WIN32
