// Profiles, safety settings and the permissions reply (value path and exact JSON).
#include <gtest/gtest.h>

#include "json/reader.h"
#include "records/paths.h"
#include "records/profile.h"
#include "records/safety.h"

namespace keltrin::records {
namespace {

// The metadata as encode_profile_metadata writes it: five members in a fixed order, with
// last_synced_at written as null when the input leaves it out or gives null.
const std::string kHeader =
    R"({"id":"p1","name":"Default","version":1,"revision_id":"r7","last_synced_at":null})";

TEST(ProfileMetadataDecoding, FollowsTheTable) {
  // Builds the four required members with a chosen version to probe the u32 range: 4294967295
  // (2^32 - 1) passes, 4294967296 and -1 are refused by value, and 1.0 and "1" are refused by
  // type.
  auto with_version = [](const std::string& v) {
    return R"({"id":"p1","name":"Default","version":)" + v + R"(,"revision_id":"r7"})";
  };
  // Unknown members such as "x" are ignored. The array form needs five elements in the order id,
  // name, version, revision_id, last_synced_at: four gives "invalid length 4", six gives "expected
  // fewer elements". Refusals carry no position because only the value path runs.
  std::vector<std::pair<std::string, std::string>> rows = {
      {R"({"id":"p1","name":"Default","version":1,"revision_id":"r7"})", kHeader},
      {R"({"id":"p1","name":"Default","version":1,"revision_id":"r7","last_synced_at":null,"x":{}})",
       kHeader},
      {R"({"id":"p1","name":"Default","version":1,"revision_id":"r7","last_synced_at":17})",
       R"({"id":"p1","name":"Default","version":1,"revision_id":"r7","last_synced_at":17})"},
      {with_version("4294967295"),
       R"({"id":"p1","name":"Default","version":4294967295,"revision_id":"r7","last_synced_at":null})"},
      {with_version("-1"), "invalid value: integer `-1`, expected u32"},
      {with_version("4294967296"), "invalid value: integer `4294967296`, expected u32"},
      {with_version("1.0"), "invalid type: floating point `1.0`, expected u32"},
      {with_version("\"1\""), "invalid type: string \"1\", expected u32"},
      {R"({"id":"p1","name":"D","version":1,"revision_id":"r","last_synced_at":-3})",
       "invalid value: integer `-3`, expected u64"},
      {R"({"id":"p1","name":"D","version":1,"revision_id":"r","last_synced_at":"x"})",
       "invalid type: string \"x\", expected u64"},
      {R"({"name":"Default","version":1,"revision_id":"r7"})", "missing field `id`"},
      {R"({"id":"p1","version":1,"revision_id":"r7"})", "missing field `name`"},
      {R"({"id":"p1","name":"Default","revision_id":"r7"})", "missing field `version`"},
      {R"({"id":"p1","name":"Default","version":1})", "missing field `revision_id`"},
      {R"(["p1","Default",1,"r7",null])", kHeader},
      {R"(["p1","D",1,"r"])", "invalid length 4, expected struct ProfileMetadata with 5 elements"},
      {R"(["p1","D",1,"r",null,5])", "invalid length 6, expected fewer elements in array"},
      {"true", "invalid type: boolean `true`, expected struct ProfileMetadata"},
  };
  // check_value_rows parses each input with json::parse_value and then decodes it, so only
  // already-valid JSON reaches decode_profile_metadata.
  testing::check_value_rows(rows, decode_profile_metadata, encode_profile_metadata);
}

TEST(ProfileDataDecoding, FollowsTheTable) {
  // Metadata and script inputs without their optional members. The written form shows both filled
  // in on the way out: last_synced_at as null and trigger_mode as hold_loop.
  const std::string meta = R"({"id":"p1","name":"Default","version":1,"revision_id":"r7"})";
  const std::string script = R"({"name":"m","actions":[],"loop_count":1})";
  const std::string written =
      R"({"metadata":)" + kHeader +
      R"(,"script":{"name":"m","actions":[],"loop_count":1,"trigger_mode":"hold_loop"}})";
  // The script:5 row is refused for the metadata's missing revision_id, so metadata is decoded
  // before the script's type is checked, even though "script" comes first in the text. The
  // trigger_mode "x" row gets the macro's variant list, so a profile's script follows the macro
  // rules rather than the free-string Script record.
  std::vector<std::pair<std::string, std::string>> rows = {
      {R"({"metadata":)" + meta + R"(,"script":)" + script + "}", written},
      {"[" + meta + "," + script + "]", written},
      {R"({"metadata":)" + meta + "}", "missing field `script`"},
      {R"({"script":)" + script + "}", "missing field `metadata`"},
      {"[" + meta + "]", "invalid length 1, expected struct ProfileData with 2 elements"},
      {"[" + meta + "," + script + ",1]", "invalid length 3, expected fewer elements in array"},
      {R"({"script":5,"metadata":{"id":"p1","name":"Default","version":1}})", "missing field `revision_id`"},
      {R"({"metadata":)" + meta + R"(,"script":{"name":"m","actions":[],"loop_count":1,"trigger_mode":"x"}})",
       "unknown variant `x`, expected one of `hold_loop`, `one_shot`, `trigger_run`"},
      {"null", "invalid type: null, expected struct ProfileData"},
  };
  testing::check_value_rows(rows, decode_profile_data, encode_profile_data);
}

// Renders settings as "<cap> on|off [names]" so the rows can compare plain text: the allowlist
// keeps its input order and any duplicates.
std::string encode_settings(const SafetySettings& s) {
  std::string out =
      std::to_string(s.max_actions_per_second) + (s.emergency_kill_switch_enabled ? " on [" : " off [");
  // Every name gets a trailing semicolon, so an empty list prints as "[]" and
  // [10,true,["a.exe","a.exe"]] prints as "10 on [a.exe;a.exe;]".
  for (const std::string& name : s.target_app_allowlist) out += name + ";";
  return out + "]";
}

TEST(SafetySettingsDecoding, FollowsTheTable) {
  // max_actions_per_second is a u32 (4294967295 passes, 4294967296 and -1 fail). The switch
  // accepts only true or false, not "true" or 1. The array form needs exactly three elements in
  // member order.
  std::vector<std::pair<std::string, std::string>> rows = {
      {R"({"max_actions_per_second":0,"emergency_kill_switch_enabled":false,"target_app_allowlist":[]})",
       "0 off []"},
      {R"({"target_app_allowlist":["b.exe","a.exe"],"max_actions_per_second":4294967295,)"
       R"("emergency_kill_switch_enabled":true,"x":null})",
       "4294967295 on [b.exe;a.exe;]"},
      {R"([10,true,["a.exe","a.exe"]])", "10 on [a.exe;a.exe;]"},
      {R"({"max_actions_per_second":0,"emergency_kill_switch_enabled":false})",
       "missing field `target_app_allowlist`"},
      {R"({"max_actions_per_second":0,"target_app_allowlist":[]})",
       "missing field `emergency_kill_switch_enabled`"},
      {"{}", "missing field `max_actions_per_second`"},
      {R"({"max_actions_per_second":0,"emergency_kill_switch_enabled":"true","target_app_allowlist":[]})",
       "invalid type: string \"true\", expected a boolean"},
      {R"({"max_actions_per_second":0,"emergency_kill_switch_enabled":1,"target_app_allowlist":[]})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"max_actions_per_second":0,"emergency_kill_switch_enabled":true,"target_app_allowlist":"a.exe"})",
       "invalid type: string \"a.exe\", expected a sequence"},
      {R"({"max_actions_per_second":0,"emergency_kill_switch_enabled":true,"target_app_allowlist":["a.exe",5]})",
       "invalid type: integer `5`, expected a string"},
      {R"({"max_actions_per_second":4294967296,"emergency_kill_switch_enabled":true,"target_app_allowlist":[]})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"max_actions_per_second":-1,"emergency_kill_switch_enabled":true,"target_app_allowlist":[]})",
       "invalid value: integer `-1`, expected u32"},
      {"[10,true]", "invalid length 2, expected struct SafetySettings with 3 elements"},
      {"[10,true,[],1]", "invalid length 4, expected fewer elements in array"},
      {"7", "invalid type: integer `7`, expected struct SafetySettings"},
  };
  testing::check_value_rows(rows, decode_safety_settings, encode_settings);
}

// Default settings: cap 0, kill switch enabled, empty allowlist.
TEST(SafetySettings, DefaultsAreNoCapSwitchOnEmptyList) {
  EXPECT_EQ(encode_settings(SafetySettings{}), "0 on []");
}

TEST(PermissionsState, ReplyIsFixed) {
  EXPECT_EQ(encode_permissions_state(), R"({"input_monitoring":true,"accessibility":true})");
  // 46 is the exact byte length of the two members with no whitespace, so any added space or
  // member changes it.
  EXPECT_EQ(encode_permissions_state().size(), 46u);
}

}  // namespace
}  // namespace keltrin::records
