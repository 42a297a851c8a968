// Held input does not outlive the program: before the process ends by any of its own roads (the
// event loop ends, the process plugin's exit, a restart, the installer taking over), the engine lets
// go of the keys and buttons a macro holds. Each test plays a macro on the process-wide engine that
// holds "a" down for a minute, takes one road, and looks for the release.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "app/app_shell.h"
#include "app/plugins.h"
#include "app/run.h"
#include "json/reader.h"
#include "macro_engine/engine.h"
#include "platform/process_launch.h"
#include "records/macro_script.h"

#ifdef _WIN32
#include <windows.h>

#include <mutex>
#include <vector>
#else
#include <unistd.h>

#include <fmt/format.h>

#include "platform/standin/input_sink.h"
#endif

namespace keltrin::app {
namespace {

constexpr unsigned kScanA = 0x1E;

std::shared_ptr<const records::MacroScript> holding_a() {
  auto script = std::make_shared<records::MacroScript>();
  script->name = "held";
  script->loop_count = 1;
  script->actions = {records::MacroAction{records::KeyDown{"a"}},
                     records::MacroAction{records::Delay{60000}}};
  return script;
}

#ifndef _WIN32

// Plays the macro until "a" is down on the simulated desktop. From then on every key record the
// simulated SendInput takes is written to standard error at once, unbuffered, so that a parent
// process sees exactly what reached the system before this one ended.
void hold_a() {
  auto& sink = platform::standin::desktop_input();
  sink.set_feedback([](const platform::InputRecord& record) {
    if (!record.is_keyboard()) return;
    const bool up = (record.flags & platform::kKeyEventKeyUp) != 0;
    const std::string line = fmt::format("{} scan {}\n", up ? "released" : "pressed", record.scan);
    (void)!::write(STDERR_FILENO, line.data(), line.size());
  });
  macro_engine::send_start_command(holding_a());
  while (sink.accepted_records().empty()) std::this_thread::yield();
}

// A front end whose event loop holds the key and ends, as when the user closes the window.
class ClosedWhileHolding final : public shell::FrontEnd {
 public:
  Result<void> run_event_loop(shell::ShellBuilder, shell::AppContext) override {
    hold_a();
    return {};
  }
};

void invoke_process_exit(int code) {
  testing::AppShell app_shell;
  hold_a();
  auto plugin = make_process_plugin();
  auto args = json::parse_value(fmt::format(R"({{"code":{}}})", code));
  shell::Invoke invoke(shell::InvokeRequest{"plugin:process|exit", std::move(*args)}, app_shell.app(),
                       [](shell::Reply) {});
  plugin->invoke("exit", invoke);
}

TEST(ExitReleaseDeathTest, EveryRoadOutLetsGoOfHeldKeysFirst) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Road {
    const char* name;
    int exit_code;
    void (*take)();
  };
  const Road roads[] = {
      // main.cpp ends the process with main_entry's code.
      {"the event loop ends", 0,
       [] {
         ClosedWhileHolding front_end;
         StartupOptions options;
         options.check_for_update = nullptr;
         std::_Exit(main_entry(front_end, options));
       }},
      {"the process plugin's exit", 3, [] { invoke_process_exit(3); }},
      // The front end's restart ends the process; the test's own front end only counts it.
      {"restart_app", 0,
       [] {
         testing::AppShell app_shell;
         hold_a();
         (void)app_shell.replied_at_once("restart_app");
         if (app_shell.front_end.restarts == 1) std::_Exit(0);
       }},
      // What the installer does once it has started an installer that replaces the program.
      {"the installer takes over", 0,
       [] {
         hold_a();
         platform::exit_process(0);
       }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    EXPECT_EXIT(road.take(), ::testing::ExitedWithCode(road.exit_code),
                fmt::format("pressed scan {}.*released scan {}", kScanA, kScanA));
  }
}

#else

// The same on the Wine desktop with real SendInput and a real low-level keyboard hook installed
// here, taking the restart road (which in a test front end returns, so the hook can be asked).
std::mutex g_mutex;
std::vector<DWORD> g_flags_of_a;  // the LL flags of every key event with the scan code of "a"

LRESULT CALLBACK keyboard_hook(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION) {
    const auto* info = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
    if (info->scanCode == kScanA) {
      std::lock_guard lock(g_mutex);
      g_flags_of_a.push_back(info->flags & (LLKHF_INJECTED | LLKHF_UP));
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

// Waits until the hook has seen `count` events of "a", at most 20 s: the bound only limits how long
// a missing event is waited for.
std::vector<DWORD> wait_for_events_of_a(std::size_t count) {
  for (int i = 0; i < 2000; ++i) {
    {
      std::lock_guard lock(g_mutex);
      if (g_flags_of_a.size() >= count) return g_flags_of_a;
    }
    Sleep(10);
  }
  std::lock_guard lock(g_mutex);
  return g_flags_of_a;
}

TEST(ExitRelease, ARestartLetsGoOfTheHeldKeyOnTheRealDesktop) {
  std::atomic<DWORD> hook_thread_id{0};
  std::atomic<bool> hooked{false};
  std::thread hook_thread([&] {
    HHOOK keyboard = SetWindowsHookExA(WH_KEYBOARD_LL, keyboard_hook, GetModuleHandleA(nullptr), 0);
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // creates this thread's message queue
    hooked = keyboard != nullptr;
    hook_thread_id = GetCurrentThreadId();
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    if (keyboard) UnhookWindowsHookEx(keyboard);
  });
  while (hook_thread_id == 0) Sleep(1);
  ASSERT_TRUE(hooked);

  testing::AppShell app_shell;
  macro_engine::send_start_command(holding_a());
  EXPECT_EQ(wait_for_events_of_a(1), std::vector<DWORD>{LLKHF_INJECTED});
  EXPECT_FALSE(app_shell.replied_at_once("restart_app"));
  EXPECT_EQ(app_shell.front_end.restarts, 1);
  EXPECT_EQ(wait_for_events_of_a(2), (std::vector<DWORD>{LLKHF_INJECTED, LLKHF_INJECTED | LLKHF_UP}));

  PostThreadMessageA(hook_thread_id, WM_QUIT, 0, 0);
  hook_thread.join();
}

#endif

}  // namespace
}  // namespace keltrin::app
