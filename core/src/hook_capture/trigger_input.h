// Hotkey combinations: what one element of a hotkey is (`TriggerInput`, a key or a mouse button),
// a whole combination (`KeyCombo`) and the parser of the hotkey text (`parse_hotkey_combo`).
//
// A hotkey text is element names joined by "+", such as "F9", "Ctrl+Shift+f" or "lmb". Each piece
// is tried as a mouse-button name first and then as a key name; pieces that are neither are dropped,
// so the parser never fails, and "left" and "right" are mouse buttons here, never arrow keys.
//
// Thread safety: plain values and pure functions, usable from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "macro_engine/key_names.h"

namespace keltrin::hook_capture {

using macro_engine::KeyCode;
using macro_engine::MouseButton;

// A keyboard key or a mouse button. The field the kind does not use keeps its default, so that the
// defaulted comparison sees kind and payload only.
struct TriggerInput {
  enum class Kind : std::uint8_t { Key, Mouse };

  Kind kind = Kind::Key;
  KeyCode key{};
  MouseButton button = MouseButton::Left;

  static constexpr TriggerInput of_key(KeyCode key) {
    return TriggerInput{Kind::Key, key, MouseButton::Left};
  }
  static constexpr TriggerInput of_mouse(MouseButton button) {
    return TriggerInput{Kind::Mouse, KeyCode{}, button};
  }

  friend constexpr bool operator==(const TriggerInput&, const TriggerInput&) = default;
};

// Shift, Control, Alt and Meta.
bool is_modifier(const TriggerInput& input);

// "Control", "Char('a')", "Mouse(Left)": for test failures and debugging.
std::string debug_form(const TriggerInput& input);

struct TriggerInputHash {
  std::size_t operator()(const TriggerInput& input) const noexcept {
    return (static_cast<std::size_t>(input.kind) << 24) | (std::hash<KeyCode>{}(input.key) << 4) |
           static_cast<std::size_t>(input.button);
  }
};

// The keys and buttons of one hotkey, each once, in the order the text first names them; it may be
// empty. A hotkey is the set of inputs held together, so "ctrl+ctrl+a" is Control and 'a': a text
// that names a key a million times must cost the hook thread, which looks at the elements on every
// press and every cycle, no more than one that names it once. There are a few hundred distinct
// inputs at most, so the linear look-up of push_back stays short. Up to four elements live inside
// the object, without a heap allocation: hotkeys are copied on every reload of the hook thread, and
// nearly all of them are that short.
class KeyCombo {
 public:
  static constexpr std::size_t kInline = 4;

  KeyCombo() = default;
  KeyCombo(std::initializer_list<TriggerInput> inputs);

  // Appends `input` unless the combination holds it already.
  void push_back(const TriggerInput& input);
  bool contains(const TriggerInput& input) const;
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const TriggerInput* begin() const { return size_ <= kInline ? inline_.data() : spilled_.data(); }
  const TriggerInput* end() const { return begin() + size_; }
  const TriggerInput& operator[](std::size_t i) const { return begin()[i]; }
  // Whether the elements live on the heap; only combinations longer than kInline do.
  bool spilled() const { return size_ > kInline; }

  friend bool operator==(const KeyCombo& a, const KeyCombo& b);

 private:
  std::array<TriggerInput, kInline> inline_{};
  std::vector<TriggerInput> spilled_;
  std::size_t size_ = 0;
};

// One piece of a hotkey text: a mouse button when it is a button's name, else a key when it is a
// key's name, else none (an unknown name, an empty or blank piece).
std::optional<TriggerInput> parse_hotkey_piece(std::string_view piece);

// Hands `visit` the pieces of a hotkey text in order, until it returns false: the text split at
// every "+" (there is no escape), so an empty text is one empty piece and "a++" is "a", "" and "".
// Gives whether every piece was handed over. Holds no list of them: a text may have millions.
template <class Visit>
bool for_each_hotkey_piece(std::string_view text, Visit&& visit) {
  std::size_t start = 0;
  while (true) {
    const std::size_t plus = text.find('+', start);
    if (plus == std::string_view::npos) return visit(text.substr(start));
    if (!visit(text.substr(start, plus - start))) return false;
    start = plus + 1;
  }
}

// Keeps the pieces that name a mouse button or a key, each input once, in order, and drops the
// others. Never fails: text it cannot read gives fewer elements, down to none. This is the grammar
// only; what an armed hotkey watches is `watched_combo` (virtual_keys.h), which refuses a text with
// a piece dropped here.
KeyCombo parse_hotkey_combo(std::string_view text);

}  // namespace keltrin::hook_capture

template <>
struct std::hash<keltrin::hook_capture::TriggerInput> : keltrin::hook_capture::TriggerInputHash {};
