/*
 * Decodes SafetySettings from a parsed Value and encodes PermissionsState to JSON. Settings accept
 * an object with named members or a three-element array, and every member is required in both
 * forms. Permissions are always written as exactly two boolean members.
 */
#include "records/safety.h"

#include "records/decoding.h"

namespace keltrin::records {

namespace {

// The input must be an array, otherwise it is refused as "a sequence", and any non-string element
// refuses the whole list. An empty array gives an empty list.
constexpr auto read_allowlist = [](auto in) { return in.list(detail::read_string); };

constexpr auto read_settings = [](auto in) {
  using detail::element;
  using detail::member;
  using detail::required;
  constexpr std::string_view kLength = "struct SafetySettings with 3 elements";
  return in.record(
      "struct SafetySettings",
      [](auto& map) {
        std::optional<std::uint32_t> max_actions_per_second;
        std::optional<bool> emergency_kill_switch_enabled;
        std::optional<std::vector<std::string>> target_app_allowlist;
        // Unknown members are ignored, but duplicates of the three known ones are refused by
        // member.
        while (auto key = map.next_key()) {
          if (*key == "max_actions_per_second") {
            // Values above UINT32_MAX, as well as negative and fractional numbers, are refused
            // rather than clamped.
            member(map, max_actions_per_second, "max_actions_per_second", detail::read_u32);
          } else if (*key == "emergency_kill_switch_enabled") {
            member(map, emergency_kill_switch_enabled, "emergency_kill_switch_enabled", detail::read_bool);
          } else if (*key == "target_app_allowlist") {
            member(map, target_app_allowlist, "target_app_allowlist", read_allowlist);
          } else {
            map.skip();
          }
        }
        // No defaults on input: a partial update is refused as a whole.
        SafetySettings s;
        s.max_actions_per_second = required(max_actions_per_second, "max_actions_per_second");
        s.emergency_kill_switch_enabled =
            required(emergency_kill_switch_enabled, "emergency_kill_switch_enabled");
        s.target_app_allowlist = required(target_app_allowlist, "target_app_allowlist");
        return s;
      },
      [&](auto& seq) {
        SafetySettings s;
        // Positions are fixed as rate, kill switch, allowlist. Decoded only from a Value, so a
        // fourth element is refused by ValueSeq::finish after this reader returns.
        s.max_actions_per_second = element(seq, 0, kLength, detail::read_u32);
        s.emergency_kill_switch_enabled = element(seq, 1, kLength, detail::read_bool);
        s.target_app_allowlist = element(seq, 2, kLength, read_allowlist);
        return s;
      });
};

}  // namespace

Result<SafetySettings> decode_safety_settings(const json::Value& value) {
  return detail::run_value(value, read_settings);
}

// Both members are always written in this order, e.g.
// {"input_monitoring":true,"accessibility":false}.
std::string encode_permissions_state(const PermissionsState& state) {
  std::string out = "{\"input_monitoring\":";
  out.append(state.input_monitoring ? "true" : "false");
  out.append(",\"accessibility\":");
  out.append(state.accessibility ? "true" : "false");
  out.push_back('}');
  return out;
}

}  // namespace keltrin::records
