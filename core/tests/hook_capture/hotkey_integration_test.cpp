// Hotkey to playback on real threads, on the Linux stand-in desktop: a macro armed on F9 is played
// by the real executor into the simulated SendInput, whose records come back to the hooks marked
// injected, as on Windows, and never trigger the hotkey or the toggle again, although the macro
// types both of them. Real threads, so only orderings and lower bounds are asserted; every wait has
// a generous deadline.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <thread>

#include "hook_capture/hook_thread.h"
#include "platform/standin/hook_facility.h"
#include "platform/standin/input_sink.h"
#include "support/hook_world.h"
#include "threaded_rig.h"

namespace keltrin::hook_capture::testing {
namespace {

using platform::Injected;
using platform::KeyTransition;

TEST(HotkeyIntegration, ThePlayedMacroNeverTriggersItself) {
  platform::StandinHookFacility& hooks = platform::standin_hook_facility();
  platform::standin::StandinInputSink& desktop = platform::standin::desktop_input();
  ASSERT_TRUE(hooks.start());

  MacroScript macro;
  macro.name = "types its own hotkeys";
  macro.actions = {records::MacroAction{records::KeyPress{"f9"}},
                   records::MacroAction{records::KeyPress{"f10"}},
                   records::MacroAction{records::KeyPress{"a"}}};
  macro.loop_count = 5;  // a hotkey start never uses it
  macro.trigger_mode = records::TriggerMode::trigger_run;
  ASSERT_TRUE(store_active_macro(macro, true, parse_hotkey_combo("F9"), parse_hotkey_combo("F10")));

  CommandLog engine;
  engine.forward = &engine_commands();  // the real engine and executor
  ToggleCounter ui;
  WatchedHooks watched(hooks);
  std::thread hook_thread([&] {
    HookCapture capture(HookCaptureDeps{watched, platform::system_clock(), platform::system_thread_control(),
                                        engine, ui, active_macro(), macro_engine::safety_settings(),
                                        platform::system_foreground_program()});
    while (capture.cycle()) {
    }
  });
  // Ends the hook thread however the test ends: it returns once the closed queue is drained.
  struct Join {
    platform::StandinHookFacility& hooks;
    std::thread& thread;
    ~Join() {
      hooks.close();
      if (thread.joinable()) thread.join();
    }
  } join{hooks, hook_thread};

  // The user taps F9.
  ASSERT_TRUE(wait_for([&] { return engine.stop_count() == 1; }));  // the first cycle loaded the binding
  // A press and its release within one cycle are never seen: release once the press has started
  // the macro (trigger_run starts at the press).
  hooks.push_key(kVkF9, KeyTransition::Down);
  ASSERT_TRUE(wait_for([&] { return !engine.starts().empty(); }));
  hooks.push_key(kVkF9, KeyTransition::Up);

  // The executor plays the macro's three key presses into the simulated SendInput.
  const auto keys_played = [&] {
    std::vector<std::uint16_t> vks;
    for (const auto& r : desktop.accepted_records()) {
      if (r.is_keyboard()) vks.push_back(r.vk);
    }
    return vks;
  };
  ASSERT_TRUE(wait_for([&] { return keys_played().size() >= 6; })) << keys_played().size();

  // Records queue in order: once the hook thread has answered two later presses of the real F10,
  // it has handled everything the executor injected before them, and evaluated the trigger since.
  hooks.push_key(kVkF10, KeyTransition::Down);
  ASSERT_TRUE(wait_for([&] { return ui.toggles >= 1; }));
  hooks.push_key(kVkF10, KeyTransition::Up);
  hooks.push_key(kVkF10, KeyTransition::Down);
  ASSERT_TRUE(wait_for([&] { return ui.toggles >= 2; }));
  hooks.close();
  hook_thread.join();

  {
    std::vector<std::uint32_t> injected;
    for (const auto& key : watched.keys()) {
      if (key.injected == Injected::Yes) injected.push_back(key.vk_code);
    }
    EXPECT_EQ(injected, (std::vector<std::uint32_t>{kVkF9, kVkF9, kVkF10, kVkF10, kVkA, kVkA}))
        << "the executor's keys reached the hooks, marked injected";
  }
  EXPECT_EQ(engine.starts(), std::vector<std::uint64_t>{1}) << "one Start, from the user's F9 alone";
  EXPECT_EQ(ui.toggles, 2) << "the macro's own F10 fired no toggle";
  EXPECT_EQ(keys_played().size(), 6u) << "played once";
}

}  // namespace
}  // namespace keltrin::hook_capture::testing

#endif
