// MacroScript, the macro the engine plays, and TriggerMode, how its hotkey starts and stops it.
//
// JSON: {"name":…,"actions":[…],"loop_count":…,"trigger_mode":"…"}, all four members always written.
// On input "trigger_mode" may be left out (hold_loop) but not given as null; a whole stored Script
// object reads as a MacroScript (its other members and every action's "_id" are ignored).
//
// Thread safety: plain value types and pure functions. The engine shares a decoded MacroScript
// read-only between threads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "records/action.h"
#include "util/result.h"

namespace keltrin::records {

enum class TriggerMode : std::uint8_t {
  hold_loop = 0,  // the default
  one_shot = 1,
  trigger_run = 2,
};

struct MacroScript {
  std::string name;
  std::vector<MacroAction> actions;
  std::uint64_t loop_count = 0;  // runs of the action list; 0 means repeat until stopped
  TriggerMode trigger_mode = TriggerMode::hold_loop;
  bool operator==(const MacroScript&) const = default;
};

// "hold_loop", "one_shot" or "trigger_run".
std::string_view trigger_mode_name(TriggerMode mode);
Result<TriggerMode> parse_trigger_mode(std::string_view text);
Result<TriggerMode> decode_trigger_mode(const json::Value& value);

Result<MacroScript> parse_macro_script(std::string_view text);
Result<MacroScript> decode_macro_script(const json::Value& value);
std::string encode_macro_script(const MacroScript& script);

}  // namespace keltrin::records
