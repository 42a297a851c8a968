// Which `TriggerInput` a virtual-key code of the low-level keyboard hook stands for.
//
// Letters come out as lower-case `Char` values, whatever the shift state. Codes outside the table
// are not hotkey elements and give none, among them the generic Shift, Control and Alt codes (the
// low-level hook reports the left and right codes instead), Print, Scroll Lock, the keypad separator,
// the minus and plus keys, the menu key and Pause.
//
// Thread safety: a pure function.
#pragma once

#include <cstdint>
#include <optional>

#include "hook_capture/trigger_input.h"

namespace keltrin::hook_capture {

std::optional<TriggerInput> trigger_input_for_virtual_key(std::uint32_t vk_code);

}  // namespace keltrin::hook_capture
