// Which `TriggerInput` a virtual-key code of the low-level keyboard hook stands for.
//
// Letters come out as lower-case `Char` values, whatever the shift state. Codes outside the table
// are not hotkey elements and give none, among them the generic Shift, Control and Alt codes (the
// low-level hook reports the left and right codes instead), Print, Scroll Lock, the keypad separator,
// the minus and plus keys, the menu key and Pause.
//
// A hotkey text names a key by the character it types ("shift+!", "ctrl+F"), while the hook names
// it by its virtual key. `watched_combo` is the one rule for what an armed hotkey watches: every
// piece of its text must name a key or button the hook reports, on the keyboard layout at hand, or
// the hotkey watches nothing. A trigger that dropped the piece it cannot see would fire on the rest
// alone ("shift++" on every Shift press, "ctrl+pause" on Control), in any program.
//
// Thread safety: pure functions; watched_combo asks only the layout look-up of its sink.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hook_capture/trigger_input.h"
#include "platform/input_sink.h"

namespace keltrin::hook_capture {

std::optional<TriggerInput> trigger_input_for_virtual_key(std::uint32_t vk_code);

// Whether some virtual-key code of the table, or a mouse button the hook maps, stands for `input`.
bool hook_reports(const TriggerInput& input);

// What the hook watches for one hotkey text.
struct WatchedCombo {
  // Every piece's element in the form the hook reports it, in the text's order. Empty for the empty
  // text (no hotkey) and whenever a piece cannot be watched.
  KeyCombo keys;
  // The first piece, as written, that names nothing the hook reports: an unknown name ("foo",
  // "pause", "scrolllock"), an empty or blank piece ("shift++", " + a"), a character no key of the
  // layout types ("\u00e9"), or one whose key the hook does not report ("-", "=", "_"). None when
  // every piece is watched.
  std::optional<std::string> unwatchable_piece;
};

// The combination the hook watches for `text`, read by the hotkey grammar (parse_hotkey_piece). A
// `Char` element becomes the key that types its character on the layout (VkKeyScanA, the shift
// state left aside as the executor leaves it when it presses the same character), named as the hook
// reports that key: "!" is `Char` '1' on a US layout, "F" is `Char` 'f'.
WatchedCombo watched_combo(std::string_view text, platform::InputSink& layout);

}  // namespace keltrin::hook_capture
