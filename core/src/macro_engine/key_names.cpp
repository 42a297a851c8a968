/*
 * Turns the text of key actions, mouse-button actions and hotkey pieces into KeyCode and
 * MouseButton values, and those values back into log text. A name is trimmed and taken as a Char
 * key when one ASCII byte is left. Otherwise it is looked up lower-cased in a constant table, and
 * failing that read as written by the keypad-digit and function-key rules, which share
 * parse_key_number. resolve_key and resolve_mouse_button wrap the parsers with the executor's
 * policy: they skip the two keys playback cannot press, or fall back to Left for an unknown
 * button.
 */
#include "macro_engine/key_names.h"

#include <array>
#include <utility>

#include "logging/log.h"
#include "macro_engine/log_target.h"
#include "util/unicode.h"

namespace keltrin::macro_engine {
namespace {

using Kind = KeyCode::Kind;

struct KeyName {
  std::string_view name;
  Kind kind;
};

// Every spelling the key name table knows; function keys and keypad digits come from the number
// rules instead.
constexpr KeyName kKeyNames[] = {
    {"enter", Kind::Enter},
    {"return", Kind::Enter},
    {"space", Kind::Space},
    {"tab", Kind::Tab},
    {"shift", Kind::Shift},
    {"ctrl", Kind::Control},
    {"control", Kind::Control},
    {"alt", Kind::Alt},
    {"win", Kind::Meta},
    {"cmd", Kind::Meta},
    {"meta", Kind::Meta},
    {"super", Kind::Meta},
    {"esc", Kind::Escape},
    {"escape", Kind::Escape},
    {"caps", Kind::CapsLock},
    {"capslock", Kind::CapsLock},
    {"backspace", Kind::Backspace},
    {"del", Kind::Delete},
    {"delete", Kind::Delete},
    {"ins", Kind::Insert},
    {"insert", Kind::Insert},
    {"prt", Kind::PrintScreen},
    {"prtsc", Kind::PrintScreen},
    {"printscreen", Kind::PrintScreen},
    {"home", Kind::Home},
    {"end", Kind::End},
    {"pageup", Kind::PageUp},
    {"pagedown", Kind::PageDown},
    {"up", Kind::ArrowUp},
    {"arrowup", Kind::ArrowUp},
    {"down", Kind::ArrowDown},
    {"arrowdown", Kind::ArrowDown},
    {"left", Kind::ArrowLeft},
    {"arrowleft", Kind::ArrowLeft},
    {"right", Kind::ArrowRight},
    {"arrowright", Kind::ArrowRight},
    {"num+", Kind::NumpadAdd},
    {"numpadadd", Kind::NumpadAdd},
    {"num-", Kind::NumpadSubtract},
    {"numpadsubtract", Kind::NumpadSubtract},
    {"num*", Kind::NumpadMultiply},
    {"numpadmultiply", Kind::NumpadMultiply},
    {"num/", Kind::NumpadDivide},
    {"numpaddivide", Kind::NumpadDivide},
    {"num.", Kind::NumpadDecimal},
    {"numpaddecimal", Kind::NumpadDecimal},
    {"numlock", Kind::NumLock},
};

struct ButtonName {
  std::string_view name;
  MouseButton button;
};

// Compared with text already trimmed and lower-cased, so every entry must be lower case; the inner
// space of "left click" survives because trimming touches only the ends. "left" and "right" mean
// buttons here and arrow keys in the key table.
constexpr ButtonName kButtonNames[] = {
    {"lmb", MouseButton::Left},
    {"left", MouseButton::Left},
    {"leftmouse", MouseButton::Left},
    {"left click", MouseButton::Left},
    {"left-click", MouseButton::Left},
    {"left_click", MouseButton::Left},
    {"rmb", MouseButton::Right},
    {"right", MouseButton::Right},
    {"rightmouse", MouseButton::Right},
    {"right click", MouseButton::Right},
    {"right-click", MouseButton::Right},
    {"right_click", MouseButton::Right},
    {"mmb", MouseButton::Middle},
    {"middle", MouseButton::Middle},
    {"middlemouse", MouseButton::Middle},
    {"middle click", MouseButton::Middle},
    {"middle-click", MouseButton::Middle},
    {"middle_click", MouseButton::Middle},
};

// The debug names, in the order of KeyCode::Kind.
constexpr std::array<std::string_view, 30> kKindNames = {
    "Char",      "Enter",          "Space",          "Tab",          "Shift",         "Control",
    "Alt",       "Meta",           "Escape",         "CapsLock",     "Backspace",     "Delete",
    "Insert",    "PrintScreen",    "Home",           "End",          "PageUp",        "PageDown",
    "ArrowUp",   "ArrowDown",      "ArrowLeft",      "ArrowRight",   "FunctionKey",   "NumpadDigit",
    "NumpadAdd", "NumpadSubtract", "NumpadMultiply", "NumpadDivide", "NumpadDecimal", "NumLock",
};

// The number after a lower-case prefix, when the text begins with it.
std::optional<std::uint8_t> number_after(std::string_view text, std::string_view prefix) {
  // The prefix match is case-sensitive and parse_numbered_key passes the text as written, so
  // "Num5" and "NUMPAD5" match no rule.
  if (!text.starts_with(prefix)) return std::nullopt;
  // The rest goes through parse_key_number, so "num+5" gives 5 and "num007" gives 7, while a bare
  // prefix has no digits and gives none.
  Result<std::uint8_t> n = parse_key_number(text.substr(prefix.size()));
  if (!n) return std::nullopt;
  return *n;
}

std::optional<KeyCode> parse_numbered_key(std::string_view text) {
  // "numpad" wins over "num" where both fit, so "numpad5" is read as 5, not as "pad5".
  const std::optional<std::uint8_t> digit =
      text.starts_with("numpad") ? number_after(text, "numpad") : number_after(text, "num");
  // A number of 10 or more is no keypad digit: "num12" reads 12 here, then fails the function-key
  // test below because it starts with 'n'.
  if (digit && *digit < 10) return KeyCode::numpad_digit(*digit);
  if (text.empty() || (text.front() != 'f' && text.front() != 'F')) return std::nullopt;
  Result<std::uint8_t> n = parse_key_number(text.substr(1));
  // Only 1 to 24 pass: "F05" and "f+5" give FunctionKey(5), while "f0" and "f25" give none.
  if (n && *n >= 1 && *n <= 24) return KeyCode::function_key(*n);
  return std::nullopt;
}

}  // namespace

// Indexes kKindNames by the enum value, so a Kind that is added or moved needs its name at the
// same place in the array. {:?} shows the character quoted and escaped, as in Char('a'), and the
// payload prints as a number.
std::string debug_form(KeyCode key) {
  const std::string_view name = kKindNames[static_cast<std::size_t>(key.kind)];
  switch (key.kind) {
    case Kind::Char:
      return fmt::format("Char({:?})", key.as_char());
    case Kind::FunctionKey:
    case Kind::NumpadDigit:
      return fmt::format("{}({})", name, key.payload);
    default:
      return std::string(name);
  }
}

std::string_view debug_form(MouseButton button) {
  switch (button) {
    case MouseButton::Left:
      return "Left";
    case MouseButton::Right:
      return "Right";
    case MouseButton::Middle:
      return "Middle";
  }
  return "Left";
}

Result<std::uint8_t> parse_key_number(std::string_view text) {
  // Only one "+" is dropped: "++1" fails on the second one as an invalid character, and "+" alone
  // fails for having no digits.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return Err("no digits in key number");
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return Err("invalid character in key number");
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Checked after every digit, so the unsigned sum never overflows however long the text: "256"
    // fails on its last digit, while "000255" gives 255.
    if (value > 255) return Err("key number above 255");
  }
  return static_cast<std::uint8_t>(value);
}

std::optional<KeyCode> parse_key_name(std::string_view text) {
  const std::string_view trimmed = util::trim_white_space(text);
  if (trimmed.empty()) return std::nullopt;
  // One byte never reaches the table or the number rules; its case is kept, so "A" is Char('A')
  // and "+" is Char('+').
  if (trimmed.size() == 1) {
    // A lone byte of 0x80 or above is never a whole UTF-8 character.
    if (static_cast<unsigned char>(trimmed.front()) >= 0x80) return std::nullopt;
    return KeyCode::character(trimmed.front());
  }
  // Only the table lookup uses this lowered copy; the number rules below get the trimmed text
  // unchanged.
  const std::string lowered = util::to_lower(trimmed);
  for (const KeyName& entry : kKeyNames) {
    if (entry.name == lowered) return KeyCode::of(entry.kind);
  }
  return parse_numbered_key(trimmed);
}

std::optional<MouseButton> parse_mouse_button(std::string_view text) {
  const std::string lowered = util::to_lower(util::trim_white_space(text));
  for (const ButtonName& entry : kButtonNames) {
    if (entry.name == lowered) return entry.button;
  }
  return std::nullopt;
}

std::optional<KeyCode> resolve_key(std::string_view text) {
  std::optional<KeyCode> key = parse_key_name(text);
  // Playback has no way to press these two; key actions naming them are skipped.
  if (key && (key->kind == Kind::PrintScreen || key->kind == Kind::NumLock)) return std::nullopt;
  return key;
}

MouseButton resolve_mouse_button(std::string_view text) {
  if (std::optional<MouseButton> button = parse_mouse_button(text)) return *button;
  // The warning shows the text as it came, untrimmed and with its case.
  LOG_WARN(kLogTarget, "unknown mouse button '{}', defaulting to Left", text);
  return MouseButton::Left;
}

}  // namespace keltrin::macro_engine
