// The hook thread's parts below the scenario table: the held set, the key table, the allow-list
// matcher and its cadence, the sleep policy, exact thresholds, a busy binding, and the thread's
// start and end.
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <thread>

#include "hook_capture/allow_list.h"
#include "hook_capture/virtual_keys.h"
#include "logging/log.h"
#include "support/hook_world.h"

namespace keltrin::hook_capture::testing {
namespace {

using K = KeyCode::Kind;
using platform::Injected;
using platform::KeyTransition;
using platform::MouseHookButton;
using platform::MouseHookKind;

TriggerInput key(K kind) {
  return TriggerInput::of_key(KeyCode::of(kind));
}
TriggerInput ch(char c) {
  return TriggerInput::of_key(KeyCode::character(c));
}

using Held = std::unordered_set<TriggerInput, TriggerInputHash>;

// A world whose binding was loaded in a first cycle, with nothing armed.
struct Loaded {
  HookWorld world;
  explicit Loaded(Arming arming = {}) {
    world.arm(arming);
    world.cycle();
    world.clear_commands();
  }
};

TEST(HeldInputs, FollowPressesReleasesAndRepeats) {
  struct Record {
    std::uint32_t vk;
    KeyTransition transition;
    Injected injected = Injected::No;
  };
  struct Case {
    std::string name;
    std::vector<Record> records;
    Held expected;
  };
  constexpr auto D = KeyTransition::Down;
  constexpr auto U = KeyTransition::Up;
  const std::vector<Case> cases = {
      {"a held with repeats", {{kVkA, D}, {kVkA, D}, {kVkA, D}, {kVkA, D}, {kVkA, D}, {kVkA, D}}, {ch('a')}},
      {"left and right Shift", {{kVkLShift, D}, {kVkRShift, D}, {kVkLShift, U}}, {key(K::Shift)}},
      {"both Shifts released", {{kVkLShift, D}, {kVkRShift, D}, {kVkLShift, U}, {kVkRShift, U}}, {}},
      {"an unmatched release", {{kVkA, U}, {kVkT, D}}, {ch('t')}},
      {"unmapped codes", {{0x10, D}, {0xBD, D}, {0xBB, D}, {0x5D, D}, {0x13, D}, {0x2A, D}}, {}},
      {"other transitions", {{kVkA, KeyTransition::Other}}, {}},
      {"injected keys", {{kVkA, D, Injected::Yes}}, {}},
      {"unknown injection", {{kVkA, D, Injected::Unknown}}, {ch('a')}},
      {"letters are lower case", {{0x5A, D}, {0x30, D}}, {ch('z'), ch('0')}},
  };
  for (const Case& c : cases) {
    Loaded loaded;
    for (const Record& r : c.records) loaded.world.key(r.vk, r.transition, r.injected);
    loaded.world.cycle();
    EXPECT_EQ(loaded.world.capture().pressed_inputs(), c.expected) << c.name;
  }
}

TEST(HeldInputs, MouseButtons) {
  Loaded loaded;
  HookWorld& w = loaded.world;
  w.button(MouseHookKind::ButtonDown, MouseHookButton::Left);
  w.button(MouseHookKind::ButtonDown, MouseHookButton::Right, Injected::Yes);
  w.button(MouseHookKind::ButtonDown, MouseHookButton::Other);
  w.button(MouseHookKind::Other, MouseHookButton::Middle);
  w.button(MouseHookKind::ButtonDown, MouseHookButton::Middle, Injected::Unknown);
  w.cycle();
  EXPECT_EQ(w.capture().pressed_inputs(),
            (Held{TriggerInput::of_mouse(MouseButton::Left), TriggerInput::of_mouse(MouseButton::Middle)}));
  w.button(MouseHookKind::ButtonUp, MouseHookButton::Left);
  w.cycle();
  EXPECT_EQ(w.capture().pressed_inputs(), (Held{TriggerInput::of_mouse(MouseButton::Middle)}));
}

TEST(VirtualKeys, Table) {
  struct Case {
    std::uint32_t vk;
    std::optional<TriggerInput> expected;
  };
  const std::vector<Case> cases = {
      {0x41, ch('a')},
      {0x5A, ch('z')},
      {0x39, ch('9')},
      {0xBC, ch(',')},
      {0xBE, ch('.')},
      {0xBF, ch('/')},
      {0xBA, ch(';')},
      {0xDE, ch('\'')},
      {0xDB, ch('[')},
      {0xDC, ch('\\')},
      {0xDD, ch(']')},
      {0xC0, ch('`')},
      {0xA1, key(K::Shift)},
      {0xA3, key(K::Control)},
      {0xA5, key(K::Alt)},
      {0x5C, key(K::Meta)},
      {0x08, key(K::Backspace)},
      {0x09, key(K::Tab)},
      {0x0D, key(K::Enter)},
      {0x1B, key(K::Escape)},
      {0x20, key(K::Space)},
      {0x14, key(K::CapsLock)},
      {0x90, key(K::NumLock)},
      {0x21, key(K::PageUp)},
      {0x22, key(K::PageDown)},
      {0x23, key(K::End)},
      {0x24, key(K::Home)},
      {0x25, key(K::ArrowLeft)},
      {0x26, key(K::ArrowUp)},
      {0x27, key(K::ArrowRight)},
      {0x28, key(K::ArrowDown)},
      {0x2C, key(K::PrintScreen)},
      {0x2D, key(K::Insert)},
      {0x2E, key(K::Delete)},
      {0x70, TriggerInput::of_key(KeyCode::function_key(1))},
      {0x87, TriggerInput::of_key(KeyCode::function_key(24))},
      {0x60, TriggerInput::of_key(KeyCode::numpad_digit(0))},
      {0x69, TriggerInput::of_key(KeyCode::numpad_digit(9))},
      {0x6A, key(K::NumpadMultiply)},
      {0x6B, key(K::NumpadAdd)},
      {0x6D, key(K::NumpadSubtract)},
      {0x6E, key(K::NumpadDecimal)},
      {0x6F, key(K::NumpadDivide)},
      // Not hotkey elements.
      {0x10, std::nullopt},
      {0x11, std::nullopt},
      {0x12, std::nullopt},
      {0x2A, std::nullopt},
      {0x91, std::nullopt},
      {0x6C, std::nullopt},
      {0xBD, std::nullopt},
      {0xBB, std::nullopt},
      {0x5D, std::nullopt},
      {0x13, std::nullopt},
      {0x88, std::nullopt},
      {0x00, std::nullopt},
      {0xE7, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(trigger_input_for_virtual_key(c.vk), c.expected) << std::hex << c.vk;
}

TEST(ProgramAllowed, Table) {
  struct Case {
    std::vector<std::string> list;
    std::optional<std::string> name;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {{"notepad"}, "NOTEPAD.EXE", true},
      {{"notepad"}, "notepad++.exe", true},
      {{"notepad"}, "Explorer.EXE", false},
      {{"CHROME.EXE"}, "chrome.exe", true},
      {{"pad"}, "Notepad.exe", true},
      {{"firefox.exe"}, "Code.exe", false},
      {{"firefox.exe", "code"}, "Code.exe", true},
      {{""}, "x.exe", true},
      {{"x"}, std::nullopt, false},
      {{}, std::nullopt, true},
      {{"\u00c9DIT"}, "\u00e9dit.exe", true},
      {{"\u0130"}, "i\u0307.exe", true},  // full lower-casing: capital I with dot is "i" + combining dot
  };
  for (const Case& c : cases) {
    EXPECT_EQ(program_allowed(c.list, c.name), c.allowed)
        << (c.list.empty() ? "[]" : c.list.front()) << " vs " << c.name.value_or("none");
  }
}

TEST(AllowListCheck, RunsOnlyWhileArmedAndOnlyAfterMoreThan200Ms) {
  Arming arming;
  arming.allowlist = {"notepad"};
  Loaded loaded(arming);
  HookWorld& w = loaded.world;
  EXPECT_EQ(w.foreground_lookups(), 0);
  w.set_time(ms(200));  // exactly 200 ms after the thread's start is not enough
  w.cycle();
  EXPECT_EQ(w.foreground_lookups(), 0);
  w.set_time(ms(200) + 1);
  w.cycle();
  EXPECT_EQ(w.foreground_lookups(), 1);
  // From then on at the 1 ms cadence of a live binding: never two checks 200 ms apart or closer.
  w.run_until(ms(1000));
  EXPECT_EQ(w.foreground_lookups(), 4);  // at 200, 401, 602 and 803 ms, each + 1 ns

  Arming off = arming;
  off.active = false;
  w.rearm(off);
  w.run_until(ms(2000));
  EXPECT_EQ(w.foreground_lookups(), 4);
}

// The executor sleeping for a cap of one action per second holds the settings' read lock, and an
// update waiting for it keeps new readers out. The hook thread must go on seeing keys meanwhile.
TEST(AllowListCheck, NeverWaitsForAStoreHeldUpByTheExecutor) {
  using namespace std::chrono_literals;
  Arming arming;
  arming.toggle = "F10";
  Loaded loaded(arming);
  HookWorld& w = loaded.world;
  std::optional executor_sleeping{w.safety().read()};
  std::thread update([&] { w.safety().store(records::SafetySettings{1, true, {"notepad"}}); });
  while (!w.safety().readers_held_back()) std::this_thread::yield();

  for (std::uint32_t vk : {kVkLControl, kVkLShift, kVkEscape, kVkF10}) w.key(vk, KeyTransition::Down);
  for (std::uint32_t vk : {kVkEscape, kVkLShift, kVkLControl, kVkF10}) w.key(vk, KeyTransition::Up);
  // One cycle with an allow-list check due, on a thread of its own so that a wait shows as a
  // failure rather than a hang.
  auto cycled = std::async(std::launch::async, [&] {
    w.set_time(ms(250));
    w.cycle();
  });
  const bool waited = cycled.wait_for(30s) != std::future_status::ready;
  executor_sleeping.reset();
  update.join();
  cycled.get();
  ASSERT_FALSE(waited) << "the hook thread waited for the safety settings' lock";
  EXPECT_EQ(w.commands(), std::vector<Command>{stop(250)});
  EXPECT_EQ(w.toggle_events(), std::vector<Instant>{ms(350)}) << "after the emergency stop's pause";
  EXPECT_EQ(w.foreground_lookups(), 0) << "the list of the last completed store applies";

  // The next check sees the stored list.
  w.set_time(ms(600));
  w.cycle();
  EXPECT_EQ(w.foreground_lookups(), 1);
}

TEST(AllowListCheck, AnEmptyListMakesNoLookup) {
  Loaded loaded;
  loaded.world.run_until(ms(1000));
  EXPECT_EQ(loaded.world.foreground_lookups(), 0);
  EXPECT_TRUE(loaded.world.capture().target_allowed());
}

TEST(CycleSleep, NoneAfterRecordsOneMsWhileLiveTenMsOtherwise) {
  Loaded armed;
  HookWorld& w = armed.world;
  const std::size_t before = w.sleeps().size();
  w.button(MouseHookKind::Other, MouseHookButton::Other, Injected::Yes);  // even an ignored record
  w.cycle();
  EXPECT_EQ(w.sleeps().size(), before);
  w.cycle();
  EXPECT_EQ(w.sleeps().back(), ms(1));

  Arming off;
  off.active = false;
  Loaded disarmed(off);
  disarmed.world.cycle();
  EXPECT_EQ(disarmed.world.sleeps().back(), ms(10));
}

TEST(EmergencyStop, PausesAndKeepsTheKeysHeld) {
  Arming off;
  off.active = false;
  Loaded loaded(off);
  HookWorld& w = loaded.world;
  w.key(kVkLControl, KeyTransition::Down);
  w.key(kVkLShift, KeyTransition::Down);
  w.key(kVkEscape, KeyTransition::Down);
  // The first cycle stops after the record that completes the three, and pauses there.
  const std::size_t before = w.sleeps().size();
  for (int i = 0; i < 4; ++i) w.cycle();
  EXPECT_EQ(w.commands(), (std::vector<Command>{stop(10), stop(110), stop(220), stop(330)}));
  const std::vector<Duration> sleeps(w.sleeps().begin() + before, w.sleeps().end());
  EXPECT_EQ(sleeps, (std::vector<Duration>{ms(100), ms(100), ms(10), ms(100), ms(10), ms(100), ms(10)}));
  EXPECT_EQ(w.capture().pressed_inputs(), (Held{key(K::Control), key(K::Shift), key(K::Escape)}));
}

TEST(HoldThreshold, IsFiftyMillisecondsToTheNanosecond) {
  Loaded loaded;
  HookWorld& w = loaded.world;
  w.key(kVkF9, KeyTransition::Down);
  w.cycle();
  EXPECT_EQ(w.capture().phase(), TriggerPhase::Pending);
  const Instant pressed_at = w.now();
  w.set_time(pressed_at + ms(50) - 1);
  w.cycle();
  EXPECT_EQ(w.capture().phase(), TriggerPhase::Pending);
  EXPECT_TRUE(w.commands().empty());
  w.set_time(pressed_at + ms(50));
  w.cycle();
  EXPECT_EQ(w.capture().phase(), TriggerPhase::Fired);
  EXPECT_EQ(w.commands(), (std::vector<Command>{{pressed_at + ms(50), Command::Kind::Start, 0}}));
}

TEST(Reload, ABusyBindingIsSkippedAndLoadedInTheNextCycle) {
  Loaded loaded;
  HookWorld& w = loaded.world;
  w.key(kVkF9, KeyTransition::Down);
  w.cycle();
  std::promise<void> locked, release;  // not std::latch, see the binding's own test
  std::thread writer;
  {
    Arming again;
    w.rearm(again);
    writer = std::thread([&] {
      auto lock = w.binding().hold_write_lock();
      locked.set_value();
      release.get_future().wait();
    });
    locked.get_future().wait();
    w.cycle();  // must not wait for the writer
    EXPECT_TRUE(w.commands().empty());
    EXPECT_FALSE(w.capture().pressed_inputs().empty());
    release.set_value();
    writer.join();
  }
  w.cycle();
  EXPECT_EQ(w.commands().size(), 1u);
  EXPECT_TRUE(w.capture().pressed_inputs().empty());
}

// A trigger of 3,000,000 times "ctrl" and then "a", as an import can carry: the binding the hook
// thread copies and looks at on every press and cycle holds Control and 'a' once each, and it fires
// on Control with A as "ctrl+a" does; so does a toggle that names Shift a million times.
TEST(LongHotkeyText, ArmsEachKeyOnceAndFiresOnThem) {
  Arming arming;
  arming.mode = records::TriggerMode::one_shot;
  arming.trigger.clear();
  for (int i = 0; i < 3'000'000; ++i) arming.trigger += "ctrl+";
  arming.trigger += "a";
  for (int i = 0; i < 1'000'000; ++i) arming.toggle += "shift+";
  arming.toggle += "t";
  Loaded loaded(arming);
  HookWorld& w = loaded.world;
  const ActiveMacro binding = w.binding().read();
  EXPECT_EQ(binding.trigger_keys, (KeyCombo{key(K::Control), ch('a')}));
  EXPECT_EQ(binding.toggle_keys, (KeyCombo{key(K::Shift), ch('t')}));
  EXPECT_FALSE(binding.trigger_keys.spilled());
  for (auto step : {down(10, kVkLControl), down(20, kVkA), up(30, kVkA), up(30, kVkLControl),
                    down(40, kVkLShift), down(50, kVkT)})
    w.schedule(std::move(step));
  w.run_until(ms(100));
  EXPECT_EQ(w.commands(), (std::vector<Command>{start(20, 1), stop(30)}));
  EXPECT_EQ(w.toggle_events(), std::vector<Instant>{ms(50)});
}

TEST(ToggleEvent, AFailedEmissionIsDroppedSilently) {
  Arming arming;
  arming.toggle = "F10";
  Loaded loaded(arming);
  loaded.world.fail_ui_events();
  logging::CaptureSink capture;
  loaded.world.key(kVkF10, KeyTransition::Down);
  loaded.world.cycle();
  EXPECT_EQ(loaded.world.toggle_events().size(), 1u);
  EXPECT_TRUE(loaded.world.capture().toggle_latched());
  EXPECT_TRUE(capture.events().empty());
}

// A hook facility of the test's own: a queue that starts once.
struct QueueFacility final : platform::HookFacility {
  platform::HookQueue queue;
  bool started = false;
  Result<void> start() override {
    if (std::exchange(started, true)) return Err("already started");
    return {};
  }
  platform::HookPoll try_pop(platform::HookEvent& out) override { return queue.try_pop(out); }
};

struct NoUi final : UiEvents {
  bool emit(std::string_view, std::string_view) override { return true; }
};

TEST(RunHookCapture, ASecondStartLogsAndEnds) {
  QueueFacility facility;
  ASSERT_TRUE(facility.start());
  logging::CaptureSink capture;
  NoUi ui;
  run_hook_capture(facility, ui);  // returns at once
  EXPECT_EQ(capture.messages(kLogTarget),
            std::vector<std::string>{"[macro] failed to initialise global hook"});
  ASSERT_EQ(capture.events().size(), 1u);
  EXPECT_EQ(capture.events()[0].level, logging::Level::Error);
}

TEST(RunHookCapture, EndsSilentlyWhenTheProducersAreGone) {
  QueueFacility facility;
  logging::CaptureSink capture;
  NoUi ui;
  facility.queue.push(platform::KeyboardHookEvent{kVkA, KeyTransition::Down, Injected::No});
  facility.queue.close();
  std::thread thread([&] { run_hook_capture(facility, ui); });
  thread.join();
  EXPECT_TRUE(facility.started);
  EXPECT_TRUE(capture.messages(kLogTarget).empty());
  platform::HookEvent left;
  EXPECT_EQ(facility.try_pop(left), platform::HookPoll::Closed);  // the queued record was taken first
}

}  // namespace
}  // namespace keltrin::hook_capture::testing
