/*
 * Implements the modifier test, the debug text, the small-buffer `KeyCombo` and the hotkey parser.
 * `parse_hotkey_combo` splits the text at "+" with `for_each_hotkey_piece` and maps each piece
 * through `parse_hotkey_piece`. It appends each result with `push_back`, which drops any input
 * already held.
 */
#include "hook_capture/trigger_input.h"

#include <algorithm>

namespace keltrin::hook_capture {

bool is_modifier(const TriggerInput& input) {
  if (input.kind != TriggerInput::Kind::Key) return false;
  using K = KeyCode::Kind;
  const K kind = input.key.kind;
  return kind == K::Shift || kind == K::Control || kind == K::Alt || kind == K::Meta;
}

std::string debug_form(const TriggerInput& input) {
  if (input.kind == TriggerInput::Kind::Mouse) return fmt::format("Mouse({})", input.button);
  return macro_engine::debug_form(input.key);
}

KeyCombo::KeyCombo(std::initializer_list<TriggerInput> inputs) {
  for (const TriggerInput& input : inputs) push_back(input);
}

void KeyCombo::push_back(const TriggerInput& input) {
  // Repeats are dropped before anything is stored, so `size_` counts distinct inputs only.
  if (contains(input)) return;
  if (size_ < kInline) {
    inline_[size_++] = input;
    return;
  }
  // On the step from four to five elements, the four inline ones are copied into the vector once.
  // From then on `begin()` reads `spilled_`, which holds every element in order.
  if (size_ == kInline) spilled_.assign(inline_.begin(), inline_.end());
  spilled_.push_back(input);
  ++size_;
}

bool KeyCombo::contains(const TriggerInput& input) const {
  return std::find(begin(), end(), input) != end();
}

bool operator==(const KeyCombo& a, const KeyCombo& b) {
  // The four-iterator `std::equal` also compares lengths, and order matters: {a, b} differs from
  // {b, a}.
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

std::optional<TriggerInput> parse_hotkey_piece(std::string_view piece) {
  if (auto button = macro_engine::parse_mouse_button(piece)) return TriggerInput::of_mouse(*button);
  if (auto key = macro_engine::parse_key_name(piece)) return TriggerInput::of_key(*key);
  return std::nullopt;
}

KeyCombo parse_hotkey_combo(std::string_view text) {
  KeyCombo combo;
  for_each_hotkey_piece(text, [&combo](std::string_view piece) {
    if (auto input = parse_hotkey_piece(piece)) combo.push_back(*input);
    return true;
  });
  return combo;
}

}  // namespace keltrin::hook_capture
