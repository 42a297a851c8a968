// Key and mouse-button names: the one grammar that turns the text of a key action, a mouse-button
// action or a hotkey piece into a key or a button.
//
// `KeyCode` and `MouseButton` are the values shared by the executor, the hotkey combinations and the
// hook thread. The parsers are pure functions of their text; `resolve_mouse_button` additionally
// writes one WARN line for a name it does not know.
//
// Thread safety: everything here is stateless and may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "util/result.h"

namespace keltrin::macro_engine {

// One keyboard key. The payload is the character of `Char` (one ASCII byte, case kept), the number
// of `FunctionKey` (1 to 24) or the digit of `NumpadDigit` (0 to 9); it is 0 for every other kind,
// so that the defaulted comparison and the hash see variant and payload only.
struct KeyCode {
  enum class Kind : std::uint8_t {
    Char,
    Enter,
    Space,
    Tab,
    Shift,
    Control,
    Alt,
    Meta,
    Escape,
    CapsLock,
    Backspace,
    Delete,
    Insert,
    PrintScreen,
    Home,
    End,
    PageUp,
    PageDown,
    ArrowUp,
    ArrowDown,
    ArrowLeft,
    ArrowRight,
    FunctionKey,
    NumpadDigit,
    NumpadAdd,
    NumpadSubtract,
    NumpadMultiply,
    NumpadDivide,
    NumpadDecimal,
    NumLock,
  };

  Kind kind = Kind::Char;
  std::uint8_t payload = 0;

  // A key without payload; use the three makers below for the kinds that carry one.
  static constexpr KeyCode of(Kind kind) { return KeyCode{kind, 0}; }
  static constexpr KeyCode character(char c) { return KeyCode{Kind::Char, static_cast<std::uint8_t>(c)}; }
  static constexpr KeyCode function_key(std::uint8_t n) { return KeyCode{Kind::FunctionKey, n}; }
  static constexpr KeyCode numpad_digit(std::uint8_t d) { return KeyCode{Kind::NumpadDigit, d}; }

  // The character of a `Char` key.
  constexpr char as_char() const { return static_cast<char>(payload); }

  friend constexpr bool operator==(const KeyCode&, const KeyCode&) = default;
};

// The key's debug form, as log lines show it: "Enter", "Char('a')", "FunctionKey(13)".
std::string debug_form(KeyCode key);

enum class MouseButton : std::uint8_t { Left, Right, Middle };

// "Left", "Right" or "Middle".
std::string_view debug_form(MouseButton button);

// The key a name denotes: trimmed of Unicode white space; one byte is that character as written;
// longer names match the name table without regard to case, then the keypad-digit and function-key
// number rules on the text as written. None for anything else, including the empty text.
std::optional<KeyCode> parse_key_name(std::string_view text);

// An unsigned 8-bit decimal number: an optional leading "+", then one or more ASCII digits and
// nothing else, at most 255; leading zeros are allowed.
Result<std::uint8_t> parse_key_number(std::string_view text);

// The button a name denotes (trimmed, lower-cased, one of 18 names), or none.
std::optional<MouseButton> parse_mouse_button(std::string_view text);

// The key the executor plays for a key action's text, or none when the action is to be skipped:
// a name that denotes no key, and the two keys playback cannot press (`PrintScreen`, `NumLock`).
std::optional<KeyCode> resolve_key(std::string_view text);

// The button the executor uses for a mouse-button action's text. Never fails: an unknown name logs
// "unknown mouse button '{}', defaulting to Left" at WARN with the text as it came, and gives Left.
MouseButton resolve_mouse_button(std::string_view text);

}  // namespace keltrin::macro_engine

template <>
struct std::hash<keltrin::macro_engine::KeyCode> {
  std::size_t operator()(const keltrin::macro_engine::KeyCode& key) const noexcept {
    return (static_cast<std::size_t>(key.kind) << 8) | key.payload;
  }
};

template <>
struct fmt::formatter<keltrin::macro_engine::KeyCode> : fmt::formatter<std::string_view> {
  template <class Context>
  auto format(const keltrin::macro_engine::KeyCode& key, Context& ctx) const {
    return fmt::formatter<std::string_view>::format(keltrin::macro_engine::debug_form(key), ctx);
  }
};

template <>
struct fmt::formatter<keltrin::macro_engine::MouseButton> : fmt::formatter<std::string_view> {
  template <class Context>
  auto format(keltrin::macro_engine::MouseButton button, Context& ctx) const {
    return fmt::formatter<std::string_view>::format(keltrin::macro_engine::debug_form(button), ctx);
  }
};
