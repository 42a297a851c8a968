// Which `TriggerInput` a virtual-key code of the low-level keyboard hook stands for.
//
// Letters come out as lower-case `Char` values, whatever the shift state. Codes outside the table
// are not hotkey elements and give none, among them the generic Shift, Control and Alt codes (the
// low-level hook reports the left and right codes instead), Print, Scroll Lock, the keypad separator,
// the minus and plus keys, the menu key and Pause.
//
// A hotkey text names a key by the character it types ("shift+!", "ctrl+F"), while the hook names
// it by its virtual key; `keys_on_layout` turns a parsed combination into the hook's names, so that
// the recorded "shift+!" fires on Shift with the 1 key.
//
// Thread safety: pure functions; keys_on_layout asks only the layout look-up of its sink.
#pragma once

#include <cstdint>
#include <optional>

#include "hook_capture/trigger_input.h"
#include "platform/input_sink.h"

namespace keltrin::hook_capture {

std::optional<TriggerInput> trigger_input_for_virtual_key(std::uint32_t vk_code);

// The combination with each `Char` element replaced by the key that types its character on the
// keyboard layout (VkKeyScanA, the shift state left aside as the executor leaves it when it presses
// the same character), in the form the hook reports that key: "!" becomes `Char` '1' on a US
// layout, "F" becomes `Char` 'f'. A character that no key of the layout types, or whose key the
// hook does not report ("-", "="), stays as it was and never matches. Other elements are kept.
KeyCombo keys_on_layout(const KeyCombo& combo, platform::InputSink& layout);

}  // namespace keltrin::hook_capture
