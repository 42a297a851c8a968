/*
 * Public entry points for TriggerMode and MacroScript. Each parse function runs a shared reader
 * over JSON text through run_text, and each decode function runs it over a parsed Value through
 * run_value, so both paths enforce the same rules and report refusals as Result errors. Encoding
 * builds the JSON by hand in a fixed member order, and profiles reuse that writer.
 */
#include "records/macro_script.h"

#include "json/writer.h"
#include "records/macro_rules.h"

namespace keltrin::records {

std::string_view trigger_mode_name(TriggerMode mode) {
  // The enumerator's value is used as the index, so this relies on kTriggerModeNames listing names
  // in enumerator order, e.g. trigger_run (2) gives "trigger_run".
  return detail::kTriggerModeNames[static_cast<std::size_t>(mode)];
}

Result<TriggerMode> parse_trigger_mode(std::string_view text) {
  return detail::run_text(text, detail::read_trigger_mode);
}
Result<TriggerMode> decode_trigger_mode(const json::Value& value) {
  return detail::run_value(value, detail::read_trigger_mode);
}
Result<MacroScript> parse_macro_script(std::string_view text) {
  return detail::run_text(text, detail::read_macro_script);
}
Result<MacroScript> decode_macro_script(const json::Value& value) {
  return detail::run_value(value, detail::read_macro_script);
}

// Appends rather than replacing `out`, so a profile can embed the macro inside its own object. All
// four members are always written, and an empty action list comes out as "actions":[].
void detail::write_macro_script(std::string& out, const MacroScript& script) {
  out.append("{\"name\":");
  json::write_string(out, script.name);
  out.append(",\"actions\":[");
  for (std::size_t i = 0; i < script.actions.size(); ++i) {
    if (i > 0) out.push_back(',');
    out.push_back('{');
    // Each action becomes an object holding only what write_action_members writes for its payload.
    write_action_members(out, script.actions[i].payload);
    out.push_back('}');
  }
  out.append("],\"loop_count\":");
  json::write_u64(out, script.loop_count);
  out.append(",\"trigger_mode\":");
  json::write_string(out, trigger_mode_name(script.trigger_mode));
  out.push_back('}');
}

std::string encode_macro_script(const MacroScript& script) {
  std::string out;
  detail::write_macro_script(out, script);
  return out;
}

}  // namespace keltrin::records
