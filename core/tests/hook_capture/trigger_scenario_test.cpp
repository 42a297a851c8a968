// The hook thread's cycle on virtual time: one table of scenarios, each arming a macro, playing
// timed key and button records (and changes of the foreground program, the allow-list and the
// binding) into the hook queue, and expecting the exact Start and Stop commands, with their loop
// counts and instants, and the toggle events.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/hook_world.h"

namespace keltrin::hook_capture::testing {
namespace {

using platform::Injected;
using platform::MouseHookButton;
using records::TriggerMode;

struct Scenario {
  std::string name;
  Arming arming;
  std::vector<Step> steps;
  std::int64_t until_ms;
  std::vector<Command> expected;
  std::vector<std::int64_t> toggles_ms = {};
};

// One Stop in every cycle from `from_ms` to `to_ms`, at the 1 ms cadence of a live binding.
std::vector<Command> stops_every_ms(std::int64_t from_ms, std::int64_t to_ms) {
  std::vector<Command> out;
  for (std::int64_t t = from_ms; t <= to_ms; ++t) out.push_back(stop(t));
  return out;
}

std::vector<Command> concat(std::initializer_list<std::vector<Command>> parts) {
  std::vector<Command> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Arming mode(TriggerMode m, std::string trigger = "F9") {
  Arming a;
  a.mode = m;
  a.trigger = std::move(trigger);
  return a;
}

Arming with_toggle(Arming a, std::string toggle) {
  a.toggle = std::move(toggle);
  return a;
}

Arming disarmed(Arming a) {
  a.active = false;
  return a;
}

Arming allowing(Arming a, std::vector<std::string> list, std::optional<std::string> foreground) {
  a.allowlist = std::move(list);
  a.foreground = std::move(foreground);
  return a;
}

constexpr auto kHold = TriggerMode::hold_loop;
constexpr auto kOnce = TriggerMode::one_shot;
constexpr auto kRun = TriggerMode::trigger_run;

std::vector<Scenario> scenarios() {
  return {
      // Tap and hold in each mode.
      {"hold_loop tap runs once at the release",
       mode(kHold),
       {down(10, kVkF9), up(40, kVkF9)},
       100,
       {start(40, 1)}},
      {"hold_loop hold repeats from 50 ms and stops at the release",
       mode(kHold),
       {down(10, kVkF9), up(210, kVkF9)},
       300,
       {start(60, 0), stop(210)}},
      {"one_shot hold starts at the press and stops at the release",
       mode(kOnce),
       {down(10, kVkF9), up(1010, kVkF9)},
       1100,
       {start(10, 1), stop(1010)}},
      {"one_shot tap", mode(kOnce), {down(10, kVkF9), up(30, kVkF9)}, 100, {start(10, 1), stop(30)}},
      {"trigger_run hold starts at the press, the release does nothing",
       mode(kRun),
       {down(10, kVkF9), up(1010, kVkF9)},
       1100,
       {start(10, 1)}},
      {"key repeats are not new presses",
       mode(kOnce),
       {down(10, kVkF9), down(20, kVkF9), down(30, kVkF9), up(40, kVkF9)},
       100,
       {start(10, 1), stop(40)}},
      {"a combination fires once its last key is down",
       mode(kOnce, "ctrl+a"),
       {down(10, kVkLControl), down(20, kVkA), up(30, kVkLControl)},
       100,
       {start(20, 1), stop(30)}},
      {"left and right Shift hold one Shift",
       mode(kOnce, "shift"),
       {down(10, kVkLShift), down(20, kVkRShift), up(30, kVkLShift), up(40, kVkRShift)},
       100,
       {start(10, 1), stop(40)}},

      // A press and a release within one cycle are never seen by the trigger.
      {"same-cycle tap, hold_loop", mode(kHold), {down(10, kVkF9), up(10, kVkF9)}, 100, {}},
      {"same-cycle tap, one_shot", mode(kOnce), {down(10, kVkF9), up(10, kVkF9)}, 100, {}},
      {"same-cycle tap, trigger_run", mode(kRun), {down(10, kVkF9), up(10, kVkF9)}, 100, {}},

      // Mouse-button triggers.
      {"left button trigger",
       mode(kOnce, "lmb"),
       {mouse_down(10, MouseHookButton::Left), mouse_up(20, MouseHookButton::Left)},
       100,
       {start(10, 1), stop(20)}},
      {"middle button, trigger_run",
       mode(kRun, "mmb"),
       {mouse_down(10, MouseHookButton::Middle), mouse_up(20, MouseHookButton::Middle)},
       100,
       {start(10, 1)}},
      {"an X button is no trigger element",
       mode(kOnce, "lmb"),
       {mouse_down(10, MouseHookButton::Other), mouse_down(20, MouseHookButton::Right)},
       100,
       {}},

      // Injected input is not the user's.
      {"injected keys are ignored",
       mode(kOnce),
       {down(10, kVkF9, Injected::Yes), up(20, kVkF9, Injected::Yes)},
       100,
       {}},
      {"injected buttons are ignored",
       mode(kOnce, "lmb"),
       {mouse_down(10, MouseHookButton::Left, Injected::Yes),
        mouse_up(20, MouseHookButton::Left, Injected::Yes)},
       100,
       {}},
      {"an injected release does not end a real press",
       mode(kOnce),
       {down(10, kVkF9), up(20, kVkF9, Injected::Yes), up(30, kVkF9)},
       100,
       {start(10, 1), stop(30)}},
      {"unknown injection marks are handled",
       mode(kOnce),
       {down(10, kVkF9, Injected::Unknown), up(20, kVkF9, Injected::Unknown)},
       100,
       {start(10, 1), stop(20)}},

      // A trigger of modifiers only is not fired while it is part of another shortcut.
      {"ctrl+shift spoiled by T: a Stop every cycle while T is held, then a fresh hold",
       mode(kHold, "ctrl+shift"),
       {down(10, kVkLControl), down(11, kVkLShift), down(20, kVkT), up(40, kVkT), up(100, kVkLControl)},
       150,
       concat({{stop(20)}, stops_every_ms(20, 39), {start(90, 0), stop(100)}})},
      {"ctrl+shift already repeating: T does not stop it, releasing Control does",
       mode(kHold, "ctrl+shift"),
       {down(10, kVkLControl), down(10, kVkLShift), down(100, kVkT), up(150, kVkLControl), up(150, kVkT),
        up(150, kVkLShift)},
       200,
       {start(60, 0), stop(150)}},
      {"ctrl+shift in one_shot starts before T can spoil it",
       mode(kOnce, "ctrl+shift"),
       {down(10, kVkLControl), down(11, kVkLShift), down(20, kVkT), up(50, kVkT), up(50, kVkLShift),
        up(50, kVkLControl)},
       100,
       {start(11, 1), stop(50)}},
      {"ctrl+shift pressed after T is not spoiled",
       mode(kOnce, "ctrl+shift"),
       {down(10, kVkT), down(20, kVkLControl), down(20, kVkLShift)},
       100,
       {start(20, 1)}},
      {"ctrl+a is not hindered by a held Shift",
       mode(kOnce, "ctrl+a"),
       {down(10, kVkLShift), down(20, kVkLControl), down(30, kVkA), up(40, kVkA)},
       100,
       {start(30, 1), stop(40)}},

      // The toggle combination, whether or not anything is armed.
      {"toggle: T then Control fires once",
       with_toggle(disarmed(mode(kHold)), "ctrl+t"),
       {down(10, kVkT), down(20, kVkLControl), down(30, kVkT)},
       100,
       {},
       {20}},
      {"toggle: Control then T fires once; another key while held does not fire",
       with_toggle(disarmed(mode(kHold)), "ctrl+t"),
       {down(10, kVkLControl), down(20, kVkT), down(30, kVkX)},
       100,
       {},
       {20}},
      {"toggle: releasing T and pressing it again fires again",
       with_toggle(disarmed(mode(kHold)), "ctrl+t"),
       {down(10, kVkLControl), down(20, kVkT), up(30, kVkT), down(40, kVkT)},
       100,
       {},
       {20, 40}},
      {"toggle: a press and release within one cycle fires",
       with_toggle(disarmed(mode(kHold)), "ctrl+t"),
       {down(10, kVkLControl), down(20, kVkT), up(20, kVkT)},
       100,
       {},
       {20}},
      {"toggle: injected toggle keys do not fire",
       with_toggle(disarmed(mode(kHold)), "ctrl+t"),
       {down(10, kVkLControl, Injected::Yes), down(20, kVkT, Injected::Yes)},
       100,
       {},
       {}},

      // One press does one thing: where it completes both the toggle and a trigger that has started
      // nothing yet, the one naming more keys wins, the toggle on a tie. A trigger that loses is
      // spent until let go, and its release sends the Stop of a run it never started.
      {"toggle equal to the trigger toggles only",
       with_toggle(mode(kOnce), "F9"),
       {down(10, kVkF9), up(20, kVkF9)},
       100,
       {stop(20)},
       {10}},
      {"toggle naming the trigger's keys in another order toggles only",
       with_toggle(mode(kRun, "ctrl+F10"), "f10+control"),
       {down(10, kVkLControl), down(20, kVkF10), up(30, kVkF10), up(40, kVkLControl)},
       100,
       {},
       {20}},
      {"toggle F10, trigger ctrl+F10: Ctrl+F10 plays without toggling, F10 alone toggles",
       with_toggle(mode(kOnce, "ctrl+F10"), "F10"),
       {down(10, kVkLControl), down(20, kVkF10), up(30, kVkF10), up(40, kVkLControl), down(60, kVkF10),
        up(70, kVkF10)},
       100,
       {start(20, 1), stop(30)},
       {60}},
      {"toggle F10, trigger ctrl+F10: letting Control go and pressing it again plays again",
       with_toggle(mode(kRun, "ctrl+F10"), "F10"),
       {down(10, kVkLControl), down(20, kVkF10), up(30, kVkLControl), down(40, kVkLControl)},
       100,
       {start(20, 1), start(40, 1)},
       {}},
      {"toggle F10, trigger ctrl+F10, disarmed: Ctrl+F10 does not arm",
       with_toggle(disarmed(mode(kOnce, "ctrl+F10")), "F10"),
       {down(10, kVkLControl), down(20, kVkF10), up(30, kVkF10), up(30, kVkLControl)},
       100,
       {},
       {}},
      {"toggle a, trigger shift+a: Shift+A plays",
       with_toggle(mode(kRun, "shift+a"), "a"),
       {down(10, kVkLShift), down(20, kVkA), up(30, kVkA), up(30, kVkLShift), down(50, kVkA)},
       100,
       {start(20, 1)},
       {50}},
      {"toggle ctrl+x, trigger ctrl+shift+x: Ctrl+Shift+X plays, Ctrl+X toggles",
       with_toggle(mode(kRun, "ctrl+shift+x"), "ctrl+x"),
       {down(10, kVkLControl), down(10, kVkLShift), down(20, kVkX), up(30, kVkX), up(30, kVkLShift),
        down(50, kVkX)},
       100,
       {start(20, 1)},
       {50}},
      {"toggle lmb, trigger ctrl+lmb: Control with a click plays",
       with_toggle(mode(kOnce, "ctrl+lmb"), "lmb"),
       {down(10, kVkLControl), mouse_down(20, MouseHookButton::Left), mouse_up(30, MouseHookButton::Left)},
       100,
       {start(20, 1), stop(30)},
       {}},
      {"toggle ctrl+x, trigger x: Ctrl+X toggles without playing, X alone plays",
       with_toggle(mode(kOnce, "x"), "ctrl+x"),
       {down(10, kVkLControl), down(20, kVkX), up(30, kVkX), up(40, kVkLControl), down(60, kVkX),
        up(70, kVkX)},
       100,
       {stop(30), start(60, 1), stop(70)},
       {20}},
      {"toggle ctrl+x, trigger x in hold_loop: Control within the hold's 50 ms toggles, X never starts",
       with_toggle(mode(kHold, "x"), "ctrl+x"),
       {down(10, kVkX), down(30, kVkLControl), up(200, kVkX), up(200, kVkLControl)},
       300,
       {stop(200)},
       {30}},
      {"toggle ctrl+x, trigger x: Control pressed while X plays toggles and leaves the run",
       with_toggle(mode(kRun, "x"), "ctrl+x"),
       {down(10, kVkX), down(30, kVkLControl)},
       100,
       {start(10, 1)},
       {30}},
      {"a single-key toggle held through the reload its event caused fires again on the repeat",
       with_toggle(mode(kHold, "F9"), "F10"),
       {down(10, kVkF10), store_again(20, with_toggle(disarmed(mode(kHold, "F9")), "F10")), down(30, kVkF10),
        up(40, kVkF10)},
       100,
       {stop(20)},
       {10, 30}},

      // Control+Shift+Escape: a Stop on the record that completes the three, then one at the top of
      // every cycle while they stay held, each followed by the 100 ms pause.
      {"emergency stop with nothing armed: a Stop every 100 ms pause while held",
       disarmed(mode(kHold)),
       {down(10, kVkLControl), down(10, kVkLShift), down(10, kVkEscape), up(250, kVkEscape)},
       500,
       {stop(10), stop(110), stop(220)}},
      {"emergency stop while repeating: no restart while F9 is still held, only after a new press",
       mode(kHold),
       {down(10, kVkF9), down(100, kVkLControl), down(100, kVkLShift), down(100, kVkEscape),
        up(350, kVkEscape), up(350, kVkLShift), up(350, kVkLControl), up(500, kVkF9), down(600, kVkF9)},
       700,
       {start(60, 0), stop(100), stop(200), stop(301), stop(500), start(650, 0)}},
      {"emergency stop in one_shot: the held trigger does not start it again",
       mode(kOnce),
       {down(10, kVkF9), down(100, kVkLControl), down(100, kVkLShift), down(100, kVkEscape),
        up(150, kVkEscape), up(300, kVkF9), down(400, kVkF9)},
       450,
       {start(10, 1), stop(100), stop(300), start(400, 1)}},
      {"emergency stop in trigger_run: the release sends nothing, a new press starts",
       mode(kRun),
       {down(10, kVkF9), down(100, kVkLControl), down(100, kVkLShift), down(100, kVkEscape),
        up(150, kVkEscape), up(300, kVkF9), down(400, kVkF9)},
       450,
       {start(10, 1), stop(100), start(400, 1)}},

      // The three keys pressed and released between two cycles, as when the thread was held up: the
      // held set never shows them together at a cycle's top or end, only after one of its records.
      {"emergency press and release read in one cycle stops a trigger_run macro",
       mode(kRun),
       {down(10, kVkF9), up(20, kVkF9), down(100, kVkLControl), down(100, kVkLShift), down(100, kVkEscape),
        up(100, kVkEscape), up(100, kVkLShift), up(100, kVkLControl)},
       400,
       {start(10, 1), stop(100)}},
      {"emergency read in one cycle while repeating: no restart while F9 is still held",
       mode(kHold),
       {down(10, kVkF9), down(100, kVkLControl), down(100, kVkLShift), down(100, kVkEscape),
        up(100, kVkEscape), up(100, kVkLShift), up(100, kVkLControl), up(300, kVkF9)},
       400,
       {start(60, 0), stop(100), stop(300)}},
      {"a trigger pressed after the emergency in the same backlog starts once the pause ends",
       mode(kOnce),
       {down(100, kVkLControl), down(100, kVkLShift), down(100, kVkEscape), up(100, kVkEscape),
        up(100, kVkLShift), up(100, kVkLControl), down(100, kVkF9)},
       400,
       {stop(100), start(200, 1)}},

      // Reloads.
      {"a reload while repeating stops it; the held key's release is forgotten, a new press counts",
       mode(kHold),
       {down(10, kVkF9), store_again(100, mode(kHold)), up(150, kVkF9), down(200, kVkF9)},
       300,
       {start(60, 0), stop(100), start(250, 0)}},
      {"after a reload a key repeat of the held trigger counts as a new press",
       mode(kOnce),
       {down(10, kVkF9), store_again(100, mode(kOnce)), down(200, kVkF9)},
       300,
       {start(10, 1), stop(100), start(200, 1)}},
      {"a reload to a disarmed binding stops once and fires nothing more",
       mode(kHold),
       {down(10, kVkF9), store_again(100, disarmed(mode(kHold))), down(200, kVkF9)},
       300,
       {start(60, 0), stop(100)}},
      {"a reload may change the mode",
       mode(kHold),
       {store_again(100, mode(kRun)), down(200, kVkF9), up(300, kVkF9)},
       400,
       {stop(100), start(200, 1)}},

      // The target-program allow-list; the first check runs once more than 200 ms have passed.
      {"an allowed program gets the trigger",
       allowing(mode(kOnce), {"notepad"}, "NOTEPAD.EXE"),
       {down(300, kVkF9), up(400, kVkF9)},
       500,
       {start(300, 1), stop(400)}},
      // Until then the binding counts as live, so the first refusal sends its one Stop.
      {"a refused program gets nothing",
       allowing(mode(kOnce), {"notepad"}, "Explorer.EXE"),
       {down(300, kVkF9), up(400, kVkF9)},
       500,
       {stop(201)}},
      {"no foreground program is refused",
       allowing(mode(kOnce), {"notepad"}, std::nullopt),
       {down(300, kVkF9), up(400, kVkF9)},
       500,
       {stop(201)}},
      {"refused while repeating: one Stop, then silence; allowed again while held: a fresh hold",
       allowing(mode(kHold), {"notepad"}, "notepad.exe"),
       {down(10, kVkF9), foreground(250, "Explorer.EXE"), foreground(600, "notepad.exe")},
       700,
       {start(60, 0), stop(402), start(662, 0)}},
      {"allowed again while held in one_shot: starts at once",
       allowing(mode(kOnce), {"notepad"}, "notepad.exe"),
       {down(10, kVkF9), foreground(250, "Explorer.EXE"), foreground(600, "notepad.exe")},
       700,
       {start(10, 1), stop(402), start(612, 1)}},
      {"a new list that refuses the program stops the repetition within 200 ms",
       allowing(mode(kHold), {}, "Code.exe"),
       {down(10, kVkF9), allowlist(100, {"firefox.exe"})},
       400,
       {start(60, 0), stop(201)}},
      {"the toggle works in a refused program",
       with_toggle(allowing(mode(kOnce), {"notepad"}, "Explorer.EXE"), "F10"),
       {down(300, kVkF10), down(300, kVkF9)},
       400,
       {stop(201)},
       {301}},  // a binding that is not live cycles every 10 ms
  };
}

void PrintTo(const Scenario& s, std::ostream* out) {
  *out << s.name;
}

class TriggerScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(TriggerScenario, SendsExactlyTheExpectedCommands) {
  const Scenario& s = GetParam();
  HookWorld world;
  world.arm(s.arming);
  // The first cycle reloads the first generation, which always stops whatever was playing.
  world.cycle();
  ASSERT_EQ(world.commands(), std::vector<Command>{stop(0)});
  world.clear_commands();

  for (const Step& step : s.steps) world.schedule(step);
  world.run_until(ms(s.until_ms));

  EXPECT_EQ(world.commands(), s.expected);
  std::vector<Instant> toggles;
  for (std::int64_t t : s.toggles_ms) toggles.push_back(ms(t));
  EXPECT_EQ(world.toggle_events(), toggles);
  // A hotkey start never plays the macro's own loop count (7): it sends a fresh copy.
  const MacroScript armed = HookWorld::armed_macro(s.arming.mode);
  for (const auto& script : world.started_scripts()) {
    EXPECT_TRUE(script->loop_count == 0 || script->loop_count == 1);
    EXPECT_EQ(script->name, armed.name);
    EXPECT_EQ(script->actions, armed.actions);
  }
}

// The emergency stop comes down at 10 ms and the trigger is pressed anew at 500 ms: before that the
// world sends only stops, the first at 10 ms, and from it on exactly `after_new_press`.
void expect_only_stops_until_the_new_press(const HookWorld& world,
                                           const std::vector<Command>& after_new_press,
                                           const std::string& label) {
  std::vector<Command> before, after;
  for (const Command& c : world.commands()) (c.at < ms(500) ? before : after).push_back(c);
  ASSERT_FALSE(before.empty()) << label;
  EXPECT_EQ(before.front(), stop(10)) << label;
  for (const Command& c : before) EXPECT_EQ(c.kind, Command::Kind::Stop) << label << ": " << c;
  EXPECT_EQ(after, after_new_press) << label;
}

// Control, Shift and Escape held from 10 ms, let go at 400 ms. A trigger pressed while they are held,
// in the pause after the stop that saw them come down (60 ms) or after a later cycle's (160 ms),
// starts nothing in any mode, let go while they are held (300 ms) or after (450 ms). Once they are let
// go, a new press at 500 ms starts the macro as ever. The combination shares the stop's Control and
// is pressed with the right one, which the stop's release leaves held.
TEST(EmergencyStopHeld, NoTriggerStartsUntilItIsLetGoAndPressedAnew) {
  constexpr std::uint32_t kVkRControl = 0xA3;
  struct Trigger {
    std::string text;
    std::function<std::vector<Step>(std::int64_t)> press;
    std::function<std::vector<Step>(std::int64_t)> release;
  };
  const std::vector<Trigger> triggers = {
      {"F9", [](std::int64_t t) { return std::vector{down(t, kVkF9)}; },
       [](std::int64_t t) { return std::vector{up(t, kVkF9)}; }},
      {"lmb", [](std::int64_t t) { return std::vector{mouse_down(t, MouseHookButton::Left)}; },
       [](std::int64_t t) { return std::vector{mouse_up(t, MouseHookButton::Left)}; }},
      {"ctrl+F9",
       [](std::int64_t t) {
         return std::vector{down(t, kVkRControl), down(t, kVkF9)};
       },
       [](std::int64_t t) {
         return std::vector{up(t, kVkF9), up(t, kVkRControl)};
       }},
  };
  struct Mode {
    TriggerMode mode;
    std::vector<Command> after_new_press;
  };
  const std::vector<Mode> modes = {
      {kHold, {start(550, 0), stop(700)}},
      {kOnce, {start(500, 1), stop(700)}},
      {kRun, {start(500, 1)}},
  };
  for (const Trigger& trigger : triggers) {
    for (const Mode& m : modes) {
      for (const std::int64_t pressed_at : {60, 160}) {
        for (const std::int64_t released_at : {300, 450}) {
          const std::string label = trigger.text + " in " + std::string(records::trigger_mode_name(m.mode)) +
                                    ", pressed at " + std::to_string(pressed_at) + " ms, let go at " +
                                    std::to_string(released_at) + " ms";
          HookWorld world;
          world.arm(mode(m.mode, trigger.text));
          world.cycle();
          world.clear_commands();
          std::vector<Step> steps = {down(10, kVkLControl), down(10, kVkLShift), down(10, kVkEscape),
                                     up(400, kVkEscape),    up(400, kVkLShift),  up(400, kVkLControl)};
          for (auto part : {trigger.press(pressed_at), trigger.release(released_at), trigger.press(500),
                            trigger.release(700)})
            steps.insert(steps.end(), part.begin(), part.end());
          for (Step& step : steps) world.schedule(std::move(step));
          world.run_until(ms(800));

          expect_only_stops_until_the_new_press(world, m.after_new_press, label);
        }
      }
    }
  }
}

// The stop's 100 ms pause lets a trigger press and the let-go of one of the three arrive together:
// Control, Shift and Escape come down at 10 ms, the trigger at 60 ms and one of the three goes up at
// 80 ms, so the drain after the pause ends on the trigger held and the stop let go. The press came
// while the three were held and is spent all the same: nothing starts until it is let go (300 ms) and
// pressed anew (500 ms).
TEST(EmergencyStopHeld, APressInThePauseIsSpentThoughTheStopIsLetGoInItToo) {
  constexpr std::uint32_t kVkRControl = 0xA3;
  struct Trigger {
    std::string text;
    std::function<Step(std::int64_t)> press;
    std::function<Step(std::int64_t)> release;
    std::vector<std::uint32_t> let_go_first;
  };
  const auto f9_down = [](std::int64_t t) { return down(t, kVkF9); };
  const auto f9_up = [](std::int64_t t) { return up(t, kVkF9); };
  const std::vector<Trigger> triggers = {
      {"F9", f9_down, f9_up, {kVkLControl, kVkLShift, kVkEscape}},
      {"rmb",
       [](std::int64_t t) { return mouse_down(t, MouseHookButton::Right); },
       [](std::int64_t t) { return mouse_up(t, MouseHookButton::Right); },
       {kVkLControl, kVkLShift, kVkEscape}},
      // Pressed with the right Control held throughout, so it keeps its Control when the stop's goes.
      {"ctrl+F9", f9_down, f9_up, {kVkLShift, kVkEscape}},
  };
  struct Mode {
    TriggerMode mode;
    std::vector<Command> after_new_press;
  };
  const std::vector<Mode> modes = {
      {kHold, {start(550, 0), stop(700)}},
      {kOnce, {start(500, 1), stop(700)}},
      {kRun, {start(500, 1)}},
  };
  const std::vector<std::uint32_t> stop_keys = {kVkLControl, kVkLShift, kVkEscape};
  for (const Trigger& trigger : triggers) {
    for (const Mode& m : modes) {
      for (const std::uint32_t first_up : trigger.let_go_first) {
        const std::string label = trigger.text + " in " + std::string(records::trigger_mode_name(m.mode)) +
                                  ", key " + std::to_string(first_up) + " let go in the pause";
        HookWorld world;
        world.arm(mode(m.mode, trigger.text));
        world.cycle();
        world.clear_commands();
        std::vector<Step> steps;
        if (trigger.text == "ctrl+F9") steps.push_back(down(5, kVkRControl));
        for (const std::uint32_t vk : stop_keys) steps.push_back(down(10, vk));
        steps.push_back(trigger.press(60));
        steps.push_back(up(80, first_up));
        for (const std::uint32_t vk : stop_keys)
          if (vk != first_up) steps.push_back(up(200, vk));
        for (Step step : {trigger.release(300), trigger.press(500), trigger.release(700)})
          steps.push_back(std::move(step));
        for (Step& step : steps) world.schedule(std::move(step));
        world.run_until(ms(800));

        expect_only_stops_until_the_new_press(world, m.after_new_press, label);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, TriggerScenario, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                           std::string name = std::to_string(info.index) + "_";
                           for (char c : info.param.name)
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
}  // namespace keltrin::hook_capture::testing
