// Hotkey to playback on real threads, on the Linux stand-in desktop: a macro armed on F9 is played
// by the real executor into the simulated SendInput, whose records come back to the hooks marked
// injected, as on Windows, and never trigger the hotkey or the toggle again, although the macro
// types both of them. Real threads, so only orderings and lower bounds are asserted; every wait has
// a generous deadline.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "hook_capture/hook_thread.h"
#include "hook_world.h"
#include "platform/standin/hook_facility.h"
#include "platform/standin/input_sink.h"

namespace keltrin::hook_capture::testing {
namespace {

using platform::HookEvent;
using platform::Injected;
using platform::KeyboardHookEvent;
using platform::KeyTransition;

// The engine's real command path, with a record of what went into it.
struct RecordingEngine final : EngineCommands {
  std::mutex mutex;
  std::vector<std::uint64_t> start_loops;
  int stops = 0;
  void start(std::shared_ptr<const MacroScript> script) override {
    {
      std::lock_guard lock(mutex);
      start_loops.push_back(script->loop_count);
    }
    engine_commands().start(std::move(script));
  }
  void stop() override {
    {
      std::lock_guard lock(mutex);
      ++stops;
    }
    engine_commands().stop();
  }
};

struct CountingUi final : UiEvents {
  std::atomic<int> toggles{0};
  bool emit(std::string_view event, std::string_view) override {
    if (event == kToggleActiveEvent) ++toggles;
    return true;
  }
};

// The hooks as the hook thread reads them, with a record of every injected key it was handed.
struct WatchedHooks final : platform::HookEventSource {
  platform::HookFacility& hooks;
  std::mutex mutex;
  std::vector<KeyboardHookEvent> injected_keys;
  explicit WatchedHooks(platform::HookFacility& h) : hooks(h) {}
  platform::HookPoll try_pop(HookEvent& out) override {
    const platform::HookPoll poll = hooks.try_pop(out);
    if (poll == platform::HookPoll::Event) {
      const auto* key = std::get_if<KeyboardHookEvent>(&out);
      std::lock_guard lock(mutex);
      if (key != nullptr && key->injected == Injected::Yes) injected_keys.push_back(*key);
    }
    return poll;
  }
};

template <class Condition>
bool wait_for(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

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

  RecordingEngine engine;
  CountingUi ui;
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
  ASSERT_TRUE(wait_for([&] {
    std::lock_guard lock(engine.mutex);
    return engine.stops == 1;  // the first cycle has loaded the binding
  }));
  // A press and its release within one cycle are never seen: release once the press has started
  // the macro (trigger_run starts at the press).
  hooks.push_key(kVkF9, KeyTransition::Down);
  ASSERT_TRUE(wait_for([&] {
    std::lock_guard lock(engine.mutex);
    return !engine.start_loops.empty();
  }));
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
    std::lock_guard lock(watched.mutex);
    std::vector<std::uint32_t> injected;
    for (const auto& key : watched.injected_keys) injected.push_back(key.vk_code);
    EXPECT_EQ(injected, (std::vector<std::uint32_t>{kVkF9, kVkF9, kVkF10, kVkF10, kVkA, kVkA}))
        << "the executor's keys reached the hooks, marked injected";
  }
  EXPECT_EQ(engine.start_loops, std::vector<std::uint64_t>{1}) << "one Start, from the user's F9 alone";
  EXPECT_EQ(ui.toggles, 2) << "the macro's own F10 fired no toggle";
  EXPECT_EQ(keys_played().size(), 6u) << "played once";
}

}  // namespace
}  // namespace keltrin::hook_capture::testing

#endif
