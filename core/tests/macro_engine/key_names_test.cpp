/*
 * Checks the text-to-key parsers: parse_key_name and parse_mouse_button map a written name to a
 * KeyCode or MouseButton, parse_key_number reads an unsigned number of at most 255, and
 * resolve_key and resolve_mouse_button add playback's rules on top. Names are trimmed of ASCII and
 * Unicode spaces and matched without case, while a one-character name keeps its case. The last
 * test pins KeyCode's equality, hashing and debug_form text, which also appears inside warning
 * lines.
 */
#include "macro_engine/key_names.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "logging/log.h"

namespace keltrin::macro_engine {
namespace {

using Kind = KeyCode::Kind;
// Marks a name that must not parse.
constexpr std::optional<KeyCode> kNone = std::nullopt;

KeyCode key(Kind kind) {
  return KeyCode::of(kind);
}

TEST(KeyNames, ParseKeyName) {
  struct Case {
    std::string text;
    std::optional<KeyCode> want;
  } cases[] = {
      {" Ctrl ", key(Kind::Control)},
      {"CONTROL", key(Kind::Control)},
      {"ctrl\t", key(Kind::Control)},
      {"a", KeyCode::character('a')},
      {"A", KeyCode::character('A')},
      {" x ", KeyCode::character('x')},
      {"+", KeyCode::character('+')},
      {"\u00E9", kNone},
      {"\xE9", kNone},  // a lone high byte is not a character
      {"F1", KeyCode::function_key(1)},
      {"f1", KeyCode::function_key(1)},
      {"f01", KeyCode::function_key(1)},
      {"f+1", KeyCode::function_key(1)},
      {"F24", KeyCode::function_key(24)},
      {"f0", kNone},
      {"f25", kNone},
      {"f-1", kNone},
      {"f+", kNone},
      {"fx", kNone},
      {"f", KeyCode::character('f')},
      {"num5", KeyCode::numpad_digit(5)},
      {"numpad5", KeyCode::numpad_digit(5)},
      {"num05", KeyCode::numpad_digit(5)},
      {"numpad+5", KeyCode::numpad_digit(5)},
      {"numpad0", KeyCode::numpad_digit(0)},
      {"num10", kNone},
      {"numpad10", kNone},
      {"numpad", kNone},
      {"Num5", kNone},
      {"NUMPAD5", kNone},
      {"NUMPADADD", key(Kind::NumpadAdd)},
      {"Num+", key(Kind::NumpadAdd)},
      {"num-", key(Kind::NumpadSubtract)},
      {"num*", key(Kind::NumpadMultiply)},
      {"num/", key(Kind::NumpadDivide)},
      {"num.", key(Kind::NumpadDecimal)},
      {"up", key(Kind::ArrowUp)},
      {"down", key(Kind::ArrowDown)},
      {"left", key(Kind::ArrowLeft)},
      {"right", key(Kind::ArrowRight)},
      {"page up", kNone},
      {"print", kNone},
      {"lctrl", kNone},
      {"", kNone},
      {" ", kNone},
      {"\u00A0Tab\u3000", key(Kind::Tab)},
      {"\u200Btab", kNone},
      {"BAC\u212ASPACE", key(Kind::Backspace)},
      {"prtsc", key(Kind::PrintScreen)},
      {"NumLock", key(Kind::NumLock)},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_key_name(c.text), c.want) << "'" << c.text << "'";
}

// The text with every letter upper-cased, or every second one.
std::string cased(std::string_view text, bool every_second) {
  // toupper runs per byte, so only ASCII letters change; every_second upper-cases indices 0, 2, 4,
  // so "ctrl" becomes "CtRl".
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i)
    if (!every_second || i % 2 == 0)
      out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[i])));
  return out;
}

// Each listed spelling must parse in lower case, full upper case and alternating case, so a
// spelling missing from the parser shows up here.
TEST(KeyNames, EachKeysSpellingsInAnyCase) {
  struct Spellings {
    std::vector<std::string_view> names;
    Kind kind;
  } keys[] = {
      {{"enter", "return"}, Kind::Enter},
      {{"space"}, Kind::Space},
      {{"tab"}, Kind::Tab},
      {{"shift"}, Kind::Shift},
      {{"ctrl", "control"}, Kind::Control},
      {{"alt"}, Kind::Alt},
      {{"win", "cmd", "meta", "super"}, Kind::Meta},
      {{"esc", "escape"}, Kind::Escape},
      {{"caps", "capslock"}, Kind::CapsLock},
      {{"backspace"}, Kind::Backspace},
      {{"del", "delete"}, Kind::Delete},
      {{"ins", "insert"}, Kind::Insert},
      {{"prt", "prtsc", "printscreen"}, Kind::PrintScreen},
      {{"home"}, Kind::Home},
      {{"end"}, Kind::End},
      {{"pageup"}, Kind::PageUp},
      {{"pagedown"}, Kind::PageDown},
      {{"up", "arrowup"}, Kind::ArrowUp},
      {{"down", "arrowdown"}, Kind::ArrowDown},
      {{"left", "arrowleft"}, Kind::ArrowLeft},
      {{"right", "arrowright"}, Kind::ArrowRight},
      {{"num+", "numpadadd"}, Kind::NumpadAdd},
      {{"num-", "numpadsubtract"}, Kind::NumpadSubtract},
      {{"num*", "numpadmultiply"}, Kind::NumpadMultiply},
      {{"num/", "numpaddivide"}, Kind::NumpadDivide},
      {{"num.", "numpaddecimal"}, Kind::NumpadDecimal},
      {{"numlock"}, Kind::NumLock},
  };
  for (const Spellings& k : keys) {
    for (std::string_view name : k.names) {
      for (const std::string& text : {std::string(name), cased(name, false), cased(name, true)})
        EXPECT_EQ(parse_key_name(text), key(k.kind)) << text;
    }
  }
}

// Only ASCII digits with at most one leading plus are read: no minus even for zero, no surrounding
// spaces. Any number of leading zeros is accepted, so 40 zeros then 5 gives 5, but the value must
// stay within 0..255 and a twenty-digit number fails instead of wrapping.
TEST(KeyNames, ParseKeyNumber) {
  struct Case {
    std::string text;
    std::optional<int> want;
  } cases[] = {
      {"", std::nullopt},
      {"+", std::nullopt},
      {"+5", 5},
      {"-0", std::nullopt},
      {"05", 5},
      {"255", 255},
      {"256", std::nullopt},
      {"0", 0},
      {std::string(40, '0') + "5", 5},
      {"99999999999999999999", std::nullopt},
      {"+-5", std::nullopt},
      {"++5", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"1a", std::nullopt},
      {"\u0665", std::nullopt},  // an Arabic-Indic digit is not ASCII
  };
  for (const Case& c : cases) {
    Result<std::uint8_t> got = parse_key_number(c.text);
    if (c.want) {
      ASSERT_TRUE(got) << c.text;
      EXPECT_EQ(*got, *c.want) << c.text;
    } else {
      EXPECT_FALSE(got) << c.text;
    }
  }
}

// Words in a button name may be joined by one space, hyphen or underscore; two spaces or a tab do
// not match, and single letters or other buttons are rejected.
TEST(KeyNames, ParseMouseButton) {
  struct Case {
    std::string text;
    std::optional<MouseButton> want;
  } cases[] = {
      {"Left Click", MouseButton::Left},
      {" MMB ", MouseButton::Middle},
      {"left clic\u212A", MouseButton::Left},
      {"left  click", std::nullopt},
      {"left\tclick", std::nullopt},
      {"button4", std::nullopt},
      {"", std::nullopt},
      {"l", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_mouse_button(c.text), c.want) << "'" << c.text << "'";
}

TEST(KeyNames, EachButtonsSpellingsInAnyCase) {
  struct Spellings {
    std::vector<std::string_view> names;
    MouseButton button;
  } buttons[] = {
      {{"lmb", "left", "leftmouse", "left click", "left-click", "left_click"}, MouseButton::Left},
      {{"rmb", "right", "rightmouse", "right click", "right-click", "right_click"}, MouseButton::Right},
      {{"mmb", "middle", "middlemouse", "middle click", "middle-click", "middle_click"}, MouseButton::Middle},
  };
  for (const Spellings& b : buttons) {
    for (std::string_view name : b.names) {
      for (const std::string& text : {std::string(name), cased(name, false), cased(name, true)})
        EXPECT_EQ(parse_mouse_button(text), b.button) << text;
    }
  }
}

// resolve_key refuses keys playback cannot press, such as PrintScreen and NumLock, even though
// parse_key_name accepts them; Insert stays, since the fallback can send it.
TEST(KeyNames, ResolveKeySkipsWhatPlaybackCannotPress) {
  EXPECT_EQ(resolve_key("insert"), key(Kind::Insert));
  EXPECT_EQ(resolve_key("left"), key(Kind::ArrowLeft));
  EXPECT_EQ(resolve_key(" A "), KeyCode::character('A'));
  EXPECT_EQ(resolve_key("page up"), kNone);
  EXPECT_EQ(resolve_key("printscreen"), kNone);
  EXPECT_EQ(resolve_key("numlock"), kNone);
}

// An unknown or empty name resolves to Left with exactly one Warn event on the macro_engine
// target, quoting the text as given, spaces included; known names log nothing.
TEST(KeyNames, ResolveMouseButtonDefaultsToLeftWithOneWarning) {
  struct Case {
    std::string text;
    MouseButton want;
    const char* warning;  // nullptr: no line
  } cases[] = {
      {"back", MouseButton::Left, "unknown mouse button 'back', defaulting to Left"},
      {"", MouseButton::Left, "unknown mouse button '', defaulting to Left"},
      {" x ", MouseButton::Left, "unknown mouse button ' x ', defaulting to Left"},
      {"LMB", MouseButton::Left, nullptr},
      {"right", MouseButton::Right, nullptr},
  };
  for (const Case& c : cases) {
    logging::CaptureSink capture;
    EXPECT_EQ(resolve_mouse_button(c.text), c.want) << c.text;
    const auto events = capture.events();
    if (c.warning == nullptr) {
      EXPECT_TRUE(events.empty()) << c.text;
      continue;
    }
    ASSERT_EQ(events.size(), 1u) << c.text;
    EXPECT_EQ(events[0].level, logging::Level::Warn);
    EXPECT_EQ(events[0].target, "keltrin_lib::macro_engine");
    EXPECT_EQ(events[0].message, c.warning);
  }
}

// Equality tells case and kind apart, so 'A' and 'a' differ and F1 is not numpad 1; the duplicate
// 'a' collapses in the hash set, leaving 3.
TEST(KeyNames, KeyCodeValueSemantics) {
  EXPECT_NE(KeyCode::character('A'), KeyCode::character('a'));
  EXPECT_NE(KeyCode::function_key(1), KeyCode::numpad_digit(1));
  std::unordered_set<KeyCode> set{KeyCode::character('a'), KeyCode::character('a'), key(Kind::Shift),
                                  KeyCode::function_key(3)};
  EXPECT_EQ(set.size(), 3u);
  EXPECT_EQ(debug_form(KeyCode::character('a')), "Char('a')");
  EXPECT_EQ(debug_form(KeyCode::function_key(13)), "FunctionKey(13)");
  EXPECT_EQ(debug_form(KeyCode::numpad_digit(0)), "NumpadDigit(0)");
  EXPECT_EQ(debug_form(key(Kind::NumLock)), "NumLock");
  EXPECT_EQ(fmt::format("{}", MouseButton::Middle), "Middle");
}

}  // namespace
}  // namespace keltrin::macro_engine
