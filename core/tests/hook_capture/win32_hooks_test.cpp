// The real low-level hooks of the windows build (run under Wine by the test runner): they start
// once, the input this program synthesises with SendInput reaches them marked injected, trigger
// detection ignores it, and the foreground lookup names a real program.
#ifdef _WIN32

#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "hook_capture/hook_thread.h"
#include "platform/foreground_program.h"
#include "platform/win32/foreground_program.h"
#include "support/hook_world.h"
#include "threaded_rig.h"

namespace keltrin::hook_capture::testing {
namespace {

using platform::Injected;

INPUT key_input(WORD vk, DWORD flags) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.dwFlags = flags;
  return input;
}

INPUT button_input(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  return input;
}

TEST(Win32Hooks, SynthesisedInputArrivesInjectedAndTriggersNothing) {
  platform::HookFacility& hooks = platform::global_hook_facility();
  ASSERT_TRUE(hooks.start());
  EXPECT_FALSE(hooks.start()) << "the hooks start once per process";

  ActiveMacroCell binding;
  ASSERT_TRUE(binding.store(HookWorld::armed_macro(records::TriggerMode::one_shot), true,
                            parse_hotkey_combo("F9"), parse_hotkey_combo("lmb")));
  macro_engine::SafetyStore safety;
  CommandLog commands;
  ToggleCounter ui;
  WatchedHooks watched(hooks);
  std::atomic<bool> running{true};
  std::thread hook_thread([&] {
    HookCapture capture(HookCaptureDeps{watched, platform::system_clock(), platform::system_thread_control(),
                                        commands, ui, binding, safety,
                                        platform::system_foreground_program()});
    while (running && capture.cycle()) {
    }
  });
  struct Join {
    std::atomic<bool>& running;
    std::thread& thread;
    ~Join() {
      running = false;
      thread.join();
    }
  } join{running, hook_thread};
  ASSERT_TRUE(wait_for([&] { return commands.stop_count() == 1; }));  // the binding is loaded

  // The armed trigger and the toggle, pressed as held inputs across several hook cycles.
  INPUT presses[] = {key_input(VK_F9, 0), button_input(MOUSEEVENTF_LEFTDOWN)};
  ASSERT_EQ(SendInput(2, presses, sizeof(INPUT)), 2u);
  ASSERT_TRUE(wait_for([&] { return watched.keys().size() >= 1 && watched.buttons().size() >= 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // several cycles with both held
  INPUT releases[] = {key_input(VK_F9, KEYEVENTF_KEYUP), button_input(MOUSEEVENTF_LEFTUP)};
  ASSERT_EQ(SendInput(2, releases, sizeof(INPUT)), 2u);
  ASSERT_TRUE(wait_for([&] { return watched.keys().size() >= 2 && watched.buttons().size() >= 2; }));

  for (const auto& key : watched.keys()) {
    EXPECT_EQ(key.vk_code, static_cast<std::uint32_t>(VK_F9));
    EXPECT_EQ(key.injected, Injected::Yes);
  }
  const auto buttons = watched.buttons();
  EXPECT_EQ(buttons[0], (platform::MouseHookEvent{platform::MouseHookKind::ButtonDown,
                                                  platform::MouseHookButton::Left, Injected::Yes}));
  EXPECT_EQ(buttons[1], (platform::MouseHookEvent{platform::MouseHookKind::ButtonUp,
                                                  platform::MouseHookButton::Left, Injected::Yes}));
  EXPECT_TRUE(commands.starts().empty());
  EXPECT_EQ(commands.stop_count(), 1);
  EXPECT_EQ(ui.toggles, 0);
}

LRESULT CALLBACK plain_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

std::optional<std::string> own_file_name() {
  wchar_t path[1024] = {};
  if (GetModuleFileNameW(nullptr, path, 1024) == 0) return std::nullopt;
  return platform::executable_file_name(reinterpret_cast<const char16_t*>(path));
}

TEST(Win32ForegroundProgram, NamesARealProgramByItsProcess) {
  const auto name = platform::process_executable_name(GetCurrentProcessId());
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(name, own_file_name());
  EXPECT_EQ(name, "keltrin_hook_capture_tests.exe");
  EXPECT_EQ(platform::process_executable_name(0), std::nullopt);  // the idle process cannot be opened
}

TEST(Win32ForegroundProgram, NamesTheProgramThatOwnsTheForegroundWindow) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = plain_window_proc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"keltrin-foreground-test";
  ASSERT_NE(RegisterClassW(&window_class), 0);
  HWND window = CreateWindowExW(0, window_class.lpszClassName, L"foreground", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                                100, nullptr, nullptr, window_class.hInstance, nullptr);
  if (window == nullptr) {
    // Wine without a display creates no windows for us; the foreground window there is its desktop,
    // owned by its shell.
    EXPECT_EQ(platform::system_foreground_program().get_foreground_process_name(), "explorer.exe");
    return;
  }
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  EXPECT_EQ(platform::system_foreground_program().get_foreground_process_name(), own_file_name());
  DestroyWindow(window);
}

}  // namespace
}  // namespace keltrin::hook_capture::testing

#endif
