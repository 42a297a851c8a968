// The hotkey parser, the combination type, the armed binding with its generations, and the copy of
// the armed macro that a hotkey start plays.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "hook_capture/active_macro.h"
#include "hook_capture/virtual_keys.h"
#include "platform/standin/input_sink.h"
#include "support/hook_world.h"

namespace keltrin::hook_capture {
namespace {

using K = KeyCode::Kind;

TriggerInput key(K kind) {
  return TriggerInput::of_key(KeyCode::of(kind));
}
TriggerInput ch(char c) {
  return TriggerInput::of_key(KeyCode::character(c));
}
TriggerInput mouse(MouseButton b) {
  return TriggerInput::of_mouse(b);
}

std::string describe(const KeyCombo& combo) {
  std::string out = "[";
  for (const TriggerInput& input : combo) out += (out.size() > 1 ? ", " : "") + debug_form(input);
  return out + "]";
}

TEST(ParseHotkeyCombo, Table) {
  struct Case {
    std::string text;
    KeyCombo expected;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"+", {}},
      {"F9", {TriggerInput::of_key(KeyCode::function_key(9))}},
      {"ctrl++x", {key(K::Control), ch('x')}},
      {"ctrl+foo+x", {key(K::Control), ch('x')}},
      {"LMB+Shift", {mouse(MouseButton::Left), key(K::Shift)}},
      {"shift+shift", {key(K::Shift)}},  // a key named twice is one element
      {"ctrl+a+ctrl+lmb+a+left", {key(K::Control), ch('a'), mouse(MouseButton::Left)}},
      {"ctrl+left", {key(K::Control), mouse(MouseButton::Left)}},  // mouse names win over arrows
      {"right", {mouse(MouseButton::Right)}},
      {"ctrl+down", {key(K::Control), key(K::ArrowDown)}},
      {"arrowleft", {key(K::ArrowLeft)}},
      {" + a", {ch('a')}},
      {"Ctrl+Shift+F", {key(K::Control), key(K::Shift), ch('F')}},  // one character keeps its case
      {"ctrl + shift + f", {key(K::Control), key(K::Shift), ch('f')}},
      {"CTRL+shift+f", {key(K::Control), key(K::Shift), ch('f')}},
      {"num+", {}},  // splits into "num" and "": the keypad plus is only "numpadadd"
      {"numpadadd", {key(K::NumpadAdd)}},
      {"f+1", {ch('f'), ch('1')}},
      {"\u00A0ctrl", {key(K::Control)}},
      {"middle click+mmb", {mouse(MouseButton::Middle)}},
      {"a+A", {ch('a'), ch('A')}},
      {"\u00e9+a", {ch('a')}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_hotkey_combo(c.text), c.expected)
        << "text \"" << c.text << "\" gave " << describe(parse_hotkey_combo(c.text));
  }
}

// A recorded character names the key that types it: on the layout's key, in the hook's name for it.
// A text with a piece the hook cannot report watches nothing, and names that piece.
TEST(WatchedCombo, Table) {
  struct Case {
    std::string text;
    KeyCombo expected;
    std::optional<std::string> unwatchable = std::nullopt;
  };
  const std::vector<Case> us = {
      {"shift+!", {key(K::Shift), ch('1')}},
      {"Shift+!", {key(K::Shift), ch('1')}},
      {"!", {ch('1')}},
      {"shift+)", {key(K::Shift), ch('0')}},
      {"ctrl+shift+a", {key(K::Control), key(K::Shift), ch('a')}},
      // Two names of one key, or two characters of one key, are that key once.
      {"a+A", {ch('a')}},
      {"shift+!+1+shift", {key(K::Shift), ch('1')}},
      {"ctrl+control+esc+escape", {key(K::Control), key(K::Escape)}},
      {"Ctrl+Shift+F", {key(K::Control), key(K::Shift), ch('f')}},
      {"shift+:+?", {key(K::Shift), ch(';'), ch('/')}},
      {"shift+\"+~", {key(K::Shift), ch('\''), ch('`')}},
      {"shift+{+}+|", {key(K::Shift), ch('['), ch(']'), ch('\\')}},
      {"shift+<+>", {key(K::Shift), ch(','), ch('.')}},
      {"alt+,+.+/+;+'+[+]+\\+`",
       {key(K::Alt), ch(','), ch('.'), ch('/'), ch(';'), ch('\''), ch('['), ch(']'), ch('\\'), ch('`')}},
      {"F9+lmb+numpadadd+num5+esc",
       {TriggerInput::of_key(KeyCode::function_key(9)), mouse(MouseButton::Left), key(K::NumpadAdd),
        TriggerInput::of_key(KeyCode::numpad_digit(5)), key(K::Escape)}},
      {" ctrl + left ", {key(K::Control), mouse(MouseButton::Left)}},
      {"printscreen+numlock+insert", {key(K::PrintScreen), key(K::NumLock), key(K::Insert)}},
      {"", {}},  // no hotkey
      // The hook reports neither the minus nor the equals key.
      {"shift+_", {}, "_"},
      {"ctrl+-", {}, "-"},
      {"=", {}, "="},
      // Empty and blank pieces, unknown names, characters no key types.
      {"shift++", {}, ""},
      {"ctrl++x", {}, ""},
      {"+", {}, ""},
      {" + a", {}, " "},
      {"num+", {}, "num"},
      {"ctrl+foo+x", {}, "foo"},
      {"ctrl+pause", {}, "pause"},
      {"scrolllock", {}, "scrolllock"},
      {"\u00e9+a", {}, "\u00e9"},
      {"shift+\u20ac", {}, "\u20ac"},
  };
  platform::standin::StandinInputSink layout;
  for (const Case& c : us) {
    const WatchedCombo watched = watched_combo(c.text, layout);
    EXPECT_EQ(watched.keys, c.expected) << "text \"" << c.text << "\" gave " << describe(watched.keys);
    EXPECT_EQ(watched.unwatchable_piece, c.unwatchable) << "text \"" << c.text << "\"";
  }

  // Another layout: Z sits where the US layout has Y, and ";" and "#" are typed by no key.
  layout.override_vk_key_scan('z', 0x59);
  layout.override_vk_key_scan(';', -1);
  layout.override_vk_key_scan('#', 0x00);
  EXPECT_EQ(watched_combo("ctrl+z", layout).keys, (KeyCombo{key(K::Control), ch('y')}));
  EXPECT_EQ(watched_combo("ctrl+;", layout).unwatchable_piece, ";");
  EXPECT_EQ(watched_combo("ctrl+#", layout).unwatchable_piece, "#");
}

TEST(HookReports, EveryKeyButTheCharactersOfKeysItDoesNotReport) {
  EXPECT_TRUE(hook_reports(mouse(MouseButton::Middle)));
  EXPECT_TRUE(hook_reports(key(K::NumLock)));
  EXPECT_TRUE(hook_reports(ch('a')));
  EXPECT_FALSE(hook_reports(ch('A'))) << "letters are reported in lower case";
  EXPECT_FALSE(hook_reports(ch('-')));
  EXPECT_FALSE(hook_reports(ch('=')));
}

TEST(KeyCombo, KeepsFourInlineAndSpillsLongerOnes) {
  KeyCombo combo = parse_hotkey_combo("ctrl+shift+alt+win");
  EXPECT_FALSE(combo.spilled());
  const KeyCombo copy = combo;
  combo.push_back(ch('x'));
  EXPECT_TRUE(combo.spilled());
  EXPECT_EQ(combo, (KeyCombo{key(K::Control), key(K::Shift), key(K::Alt), key(K::Meta), ch('x')}));
  EXPECT_NE(combo, copy);
  EXPECT_EQ(copy.size(), 4u);
}

// A text may name one key millions of times (an import can carry one): the combination, which the
// hook thread looks at on every press and every cycle, holds it once and stays inline.
TEST(KeyCombo, HoldsEachInputOnceWhateverTheTextsLength) {
  KeyCombo combo{ch('a'), key(K::Control), ch('a')};
  combo.push_back(key(K::Control));
  EXPECT_EQ(combo, (KeyCombo{ch('a'), key(K::Control)}));
  EXPECT_TRUE(combo.contains(key(K::Control)));
  EXPECT_FALSE(combo.contains(key(K::Shift)));

  std::string ctrl_then_a;
  for (int i = 0; i < 100'000; ++i) ctrl_then_a += "ctrl+";
  ctrl_then_a += "a";
  std::string a_only;
  for (int i = 0; i < 100'000; ++i) a_only += "a+";
  a_only += "A";
  platform::standin::StandinInputSink layout;
  for (const auto& [text, expected] :
       {std::pair{ctrl_then_a, KeyCombo{key(K::Control), ch('a')}}, std::pair{a_only, KeyCombo{ch('a')}}}) {
    const WatchedCombo watched = watched_combo(text, layout);
    EXPECT_EQ(watched.keys, expected) << describe(watched.keys);
    EXPECT_FALSE(watched.keys.spilled());
    EXPECT_FALSE(watched.unwatchable_piece.has_value());
  }
  EXPECT_EQ(parse_hotkey_combo(ctrl_then_a), (KeyCombo{key(K::Control), ch('a')}));
  EXPECT_EQ(parse_hotkey_combo(a_only), (KeyCombo{ch('a'), ch('A')}));
  // A piece it cannot watch still refuses the whole text, however far in it comes.
  EXPECT_EQ(watched_combo(ctrl_then_a + "+pause", layout).unwatchable_piece, "pause");
}

TEST(TriggerInput, EqualityAndHashSeeKindAndPayload) {
  EXPECT_NE(ch('a'), ch('A'));
  EXPECT_NE(TriggerInput::of_key(KeyCode::function_key(1)), TriggerInput::of_key(KeyCode::numpad_digit(1)));
  EXPECT_NE(mouse(MouseButton::Left), key(K::Char));
  const std::unordered_set<TriggerInput, TriggerInputHash> set = {ch('a'), ch('A'), mouse(MouseButton::Left),
                                                                  mouse(MouseButton::Right), key(K::Control)};
  EXPECT_EQ(set.size(), 5u);
  EXPECT_TRUE(set.contains(mouse(MouseButton::Right)));
}

MacroScript macro_with(std::size_t actions) {
  MacroScript script = testing::HookWorld::armed_macro(records::TriggerMode::one_shot);
  script.actions.resize(actions, records::MacroAction{records::Delay{1}});
  return script;
}

TEST(ActiveMacroCell, ArmedRuleAndItsInvariant) {
  struct Case {
    bool active;
    std::size_t actions;
    std::string trigger;
    bool armed;
    bool script_present;
  };
  const std::vector<Case> cases = {
      {true, 3, "F9", true, true},       {true, 0, "F9", false, false}, {true, 3, "", false, true},
      {true, 3, "foo+bar", false, true}, {false, 3, "F9", false, true}, {false, 0, "", false, false},
      {true, 1, "lmb", true, true},
  };
  for (const Case& c : cases) {
    ActiveMacroCell cell;
    const bool armed =
        cell.store(macro_with(c.actions), c.active, parse_hotkey_combo(c.trigger), parse_hotkey_combo("F10"));
    const ActiveMacro stored = cell.read();
    SCOPED_TRACE(::testing::Message()
                 << "active " << c.active << " actions " << c.actions << " trigger " << c.trigger);
    EXPECT_EQ(armed, c.armed);
    EXPECT_EQ(stored.armed, c.armed);
    EXPECT_EQ(stored.script != nullptr, c.script_present);
    if (stored.armed) {
      EXPECT_TRUE(stored.script && !stored.trigger_keys.empty());
    }
    EXPECT_EQ(stored.toggle_keys, parse_hotkey_combo("F10"));  // stored whatever the flags say
  }
}

TEST(ActiveMacroCell, EveryStoreIsANewGeneration) {
  ActiveMacroCell cell;
  ActiveMacro copy;
  EXPECT_EQ(cell.read().generation, 0u);
  EXPECT_EQ(cell.try_read_if_newer(0, copy), ActiveMacroCell::Read::Same);
  for (std::uint64_t g = 1; g <= 2; ++g) {  // the same arguments twice
    cell.store(macro_with(1), true, parse_hotkey_combo("F9"), {});
    ASSERT_EQ(cell.try_read_if_newer(g - 1, copy), ActiveMacroCell::Read::Reloaded);
    EXPECT_EQ(copy.generation, g);
    EXPECT_EQ(cell.try_read_if_newer(g, copy), ActiveMacroCell::Read::Same);
  }
}

TEST(ActiveMacroCell, AReaderNeverWaitsForAWriter) {
  ActiveMacroCell cell;
  cell.store(macro_with(1), true, parse_hotkey_combo("F9"), {});
  // Promises rather than std::latch: the latch of the mingw runtime can miss its wake-up.
  std::promise<void> locked, done;
  std::thread writer([&] {
    auto lock = cell.hold_write_lock();
    locked.set_value();
    done.get_future().wait();
  });
  locked.get_future().wait();
  ActiveMacro copy;
  EXPECT_EQ(cell.try_read_if_newer(0, copy), ActiveMacroCell::Read::Busy);
  EXPECT_EQ(copy.generation, 0u);
  done.set_value();
  writer.join();
  EXPECT_EQ(cell.try_read_if_newer(0, copy), ActiveMacroCell::Read::Reloaded);
}

TEST(CloneArmedScript, ReplacesOnlyTheLoopCount) {
  ActiveMacroCell cell;
  cell.store(macro_with(3), true, parse_hotkey_combo("F9"), {});
  const ActiveMacro armed = cell.read();
  for (std::uint64_t loops : {0u, 1u}) {
    const auto copy = clone_armed_script(*armed.script, loops);
    EXPECT_NE(copy.get(), armed.script.get());
    EXPECT_EQ(copy->loop_count, loops);
    EXPECT_EQ(copy->name, armed.script->name);
    EXPECT_EQ(copy->actions, armed.script->actions);
    EXPECT_EQ(copy->trigger_mode, armed.script->trigger_mode);
  }
  EXPECT_EQ(cell.read().script->loop_count, 7u);
}

}  // namespace
}  // namespace keltrin::hook_capture
