// Action playback: how the executor plays each of the 13 action kinds, and the helpers its
// scheduling loop needs about actions. The playing itself (`play_action`) works on the executor's
// internal state and is declared with it.
//
// Thread safety: pure functions; playing runs on the executor thread only.
#pragma once

#include <string>

#include "records/action.h"

namespace keltrin::macro_engine {

bool is_skip_point(const records::MacroAction& action);

// The action's debug form for the "executing action" line: the kind's name and its payload, such as
// "Delay(100)", "MouseMoveRelative { x: 100, y: 0, duration: 100 }" or "SkipPoint".
std::string action_debug_form(const records::MacroAction& action);

}  // namespace keltrin::macro_engine
