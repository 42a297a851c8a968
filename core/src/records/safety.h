// SafetySettings, the user's limits on playback, and PermissionsState, the fixed permissions reply.
//
// Settings are only ever decoded (value path, all three members required, no defaults on input); the
// defaults below are the ones in force before any update. The permissions reply is always
// {"input_monitoring":true,"accessibility":true}.
//
// Thread safety: plain value types and pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "json/value.h"
#include "util/result.h"

namespace keltrin::records {

struct SafetySettings {
  std::uint32_t max_actions_per_second = 0;  // 0 means no cap
  bool emergency_kill_switch_enabled = true;
  std::vector<std::string> target_app_allowlist;  // executable names; empty allows every program
  bool operator==(const SafetySettings&) const = default;
};

Result<SafetySettings> decode_safety_settings(const json::Value& value);

struct PermissionsState {
  bool input_monitoring = true;
  bool accessibility = true;
  bool operator==(const PermissionsState&) const = default;
};

std::string encode_permissions_state(const PermissionsState& state = {});

}  // namespace keltrin::records
