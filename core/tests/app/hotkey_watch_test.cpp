// What the page's hotkey texts arm, from set_active_macro to the user's presses: a trigger or toggle
// fires only once every key its text names is held, and a text with a piece the hook cannot report
// is never armed and never fires, with one WARN that names it. The presses go to a hook thread on
// virtual time that reads the binding set_active_macro stored.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/app_shell.h"
#include "hook_capture/active_macro.h"
#include "logging/log.h"
#include "support/hook_world.h"

namespace keltrin::app {
namespace {

using hook_capture::testing::Command;
using hook_capture::testing::HookWorld;
using hook_capture::testing::ms;
using hook_capture::testing::start;
using testing::AppShell;
using testing::ok;

constexpr std::uint32_t kLShift = 0xA0, kLControl = 0xA2, kPause = 0x13, kScrollLock = 0x91, kPlus = 0xBB,
                        kMinus = 0xBD, kNumpadAdd = 0x6B, kNumpadSubtract = 0x6D, kOne = 0x31, kF = 0x46,
                        kX = 0x58, kTwo = 0x32;
constexpr std::uint32_t kLeftButton = 0x100;  // not a key: the left mouse button

struct Case {
  std::string text;
  bool is_toggle;  // the text is the toggle (the trigger is F9), else the trigger (no toggle)
  std::vector<std::uint32_t> modifiers;  // held from 10 ms
  std::optional<std::uint32_t> last;     // pressed at 30 ms, the key the rest of the text names
  bool fires;
};

hook_capture::testing::Step press(std::int64_t at_ms, std::uint32_t code) {
  if (code == kLeftButton) return hook_capture::testing::mouse_down(at_ms, platform::MouseHookButton::Left);
  return hook_capture::testing::down(at_ms, code);
}

TEST(HotkeyWatch, AHotkeyFiresOnEveryKeyItNamesOrIsNeverArmed) {
  const Case cases[] = {
      // Pieces the hook cannot report: never armed, whatever is pressed.
      {"shift++", false, {kLShift}, kPlus, false},  // Shift with = as the page records it
      {"ctrl++", false, {kLControl}, kNumpadAdd, false},
      {"ctrl+pause", false, {kLControl}, kPause, false},
      {"ctrl+scrolllock", false, {kLControl}, kScrollLock, false},
      {"ctrl+\u00e9", false, {kLControl}, kTwo, false},  // the key that types it on a French layout
      {"shift+\u20ac", false, {kLShift}, std::nullopt, false},
      {"shift+_", false, {kLShift}, kMinus, false},
      {"ctrl+=", false, {kLControl}, kPlus, false},
      {"-", false, {}, kMinus, false},
      {"ctrl+num+", false, {kLControl}, kNumpadAdd, false},  // "num" and "": only "numpadadd" names it
      {"ctrl+foo+x", false, {kLControl}, kX, false},
      {"ctrl++x", false, {kLControl}, kX, false},
      {"shift++", true, {kLShift}, kPlus, false},
      // Every piece watched: fires once the last key is down, never on the modifiers alone.
      {"shift+!", false, {kLShift}, kOne, true},
      {"ctrl+numpadadd", false, {kLControl}, kNumpadAdd, true},
      {"ctrl+numpadsubtract", false, {kLControl}, kNumpadSubtract, true},
      {"ctrl+num-", false, {kLControl}, kNumpadSubtract, true},
      {"ctrl+shift+f", false, {kLControl, kLShift}, kF, true},
      {"Ctrl+Shift+F", false, {kLControl, kLShift}, kF, true},
      {"lmb+shift", false, {kLShift}, kLeftButton, true},
      {"ctrl+shift+f", true, {kLControl, kLShift}, kF, true},
      {"shift+!", true, {kLShift}, kOne, true},
      // No hotkey: nothing armed, nothing to warn about.
      {"", false, {kLShift}, kOne, false},
      {"", true, {kLShift}, kOne, false},
  };
  AppShell shell;
  for (const Case& c : cases) {
    const std::string trigger = c.is_toggle ? "F9" : c.text;
    const std::string toggle = c.is_toggle ? c.text : "";
    const std::string label = (c.is_toggle ? "toggle \"" : "trigger \"") + c.text + "\"";
    HookWorld world;
    world.watch(hook_capture::active_macro());
    logging::CaptureSink log;
    EXPECT_EQ(shell.call("set_active_macro",
                         R"({"script":{"name":"m","actions":[{"type":"KeyPress","data":"a"}],"loop_count":1,)"
                         R"("trigger_mode":"one_shot"},"active":true,"combo":")" +
                             trigger + R"(","toggleHotkey":")" + toggle + R"("})"),
              ok("null"))
        << label;
    std::vector<std::string> warnings;
    for (const auto& event : log.events())
      if (event.level == logging::Level::Warn) warnings.push_back(event.message);
    const bool watchable = c.fires || c.text.empty();
    if (watchable) {
      EXPECT_TRUE(warnings.empty()) << label << ": " << ::testing::PrintToString(warnings);
    } else {
      EXPECT_EQ(warnings.size(), 1u) << label;
      if (!warnings.empty()) {
        EXPECT_TRUE(warnings[0].starts_with(label + " is not watched")) << warnings[0];
      }
    }
    EXPECT_EQ(hook_capture::active_macro().read().armed, c.is_toggle || c.fires) << label;

    world.cycle();  // the reload's Stop
    world.clear_commands();
    for (const std::uint32_t vk : c.modifiers) world.schedule(press(10, vk));
    if (c.last) world.schedule(press(30, *c.last));
    world.run_until(ms(50));
    const std::vector<Command> starts =
        c.fires && !c.is_toggle ? std::vector<Command>{start(30, 1)} : std::vector<Command>{};
    const std::vector<platform::Instant> toggles =
        c.fires && c.is_toggle ? std::vector<platform::Instant>{ms(30)} : std::vector<platform::Instant>{};
    EXPECT_EQ(world.commands(), starts) << label;
    EXPECT_EQ(world.toggle_events(), toggles) << label;
  }
}

}  // namespace
}  // namespace keltrin::app
