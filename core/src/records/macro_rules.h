// Internal to the records module: the MacroScript and TriggerMode readers, shared with profiles.
//
// Thread safety: pure functions.
#pragma once

#include <array>
#include <string_view>

#include "records/action_rules.h"
#include "records/macro_script.h"

namespace keltrin::records::detail {

// The position of each name is the TriggerMode value it decodes to and encodes from, so the order
// here must match the enumerators 0, 1 and 2.
inline constexpr std::array<std::string_view, 3> kTriggerModeNames = {"hold_loop", "one_shot", "trigger_run"};

inline constexpr auto read_trigger_mode = [](auto in) {
  // variant returns the index of the matched name, e.g. "one_shot" or {"one_shot":null} gives 1,
  // which is one_shot. An unknown name is refused with the list of accepted names.
  return static_cast<TriggerMode>(in.variant(kTriggerModeNames));
};

inline constexpr auto read_macro_script = [](auto in) {
  // This is the expected text when the array form has too few elements, e.g. a two-element array
  // fails at index 2.
  constexpr std::string_view kLength = "struct MacroScript with 4 elements";
  return in.record(
      "struct MacroScript",
      [](auto& map) {
        std::optional<std::string> name;
        std::optional<std::vector<MacroAction>> actions;
        std::optional<std::uint64_t> loop_count;
        std::optional<TriggerMode> trigger_mode;
        while (auto key = map.next_key()) {
          if (*key == "name") {
            member(map, name, "name", read_string);
          } else if (*key == "actions") {
            member(map, actions, "actions", [](auto e) { return e.list(read_macro_action); });
          } else if (*key == "loop_count") {
            // The full unsigned 64-bit range is accepted, while negative numbers and floats are
            // refused.
            member(map, loop_count, "loop_count", read_usize);
          } else if (*key == "trigger_mode") {
            // Absent means the default; null is refused like any other wrong value.
            member(map, trigger_mode, "trigger_mode", read_trigger_mode);
          } else {
            // Unknown members are passed over. On the text path skip still consumes their value
            // and checks its syntax.
            map.skip();
          }
        }
        MacroScript script;
        script.name = required(name, "name");
        script.actions = required(actions, "actions");
        script.loop_count = required(loop_count, "loop_count");
        // An absent member takes the default. A present null has already been refused by
        // read_trigger_mode.
        script.trigger_mode = trigger_mode.value_or(TriggerMode::hold_loop);
        return script;
      },
      [&](auto& seq) {
        MacroScript script;
        script.name = element(seq, 0, kLength, read_string);
        script.actions = element(seq, 1, kLength, [](auto e) { return e.list(read_macro_action); });
        script.loop_count = element(seq, 2, kLength, read_usize);
        // The fourth element is optional. Any elements beyond it are refused by the text path's
        // array end step or by ValueSeq::finish.
        script.trigger_mode = seq.element(read_trigger_mode).value_or(TriggerMode::hold_loop);
        return script;
      });
};

void write_macro_script(std::string& out, const MacroScript& script);

}  // namespace keltrin::records::detail
