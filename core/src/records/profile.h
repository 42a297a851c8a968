// Profiles: a stored header (ProfileMetadata) with one engine macro (ProfileData).
//
// The core keeps `version`, `revision_id` and `last_synced_at` as the caller supplied them. JSON of a
// header always has all five members, "last_synced_at":null when absent. Read on the value path only.
//
// Thread safety: plain value types and pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/value.h"
#include "records/macro_script.h"
#include "util/result.h"

namespace keltrin::records {

struct ProfileMetadata {
  std::string id;
  std::string name;
  std::uint32_t version = 0;
  std::string revision_id;
  std::optional<std::uint64_t> last_synced_at;
  bool operator==(const ProfileMetadata&) const = default;
};

struct ProfileData {
  ProfileMetadata metadata;
  MacroScript script;
  bool operator==(const ProfileData&) const = default;
};

Result<ProfileMetadata> decode_profile_metadata(const json::Value& value);
Result<ProfileData> decode_profile_data(const json::Value& value);
std::string encode_profile_metadata(const ProfileMetadata& metadata);
// {"metadata":…,"script":…}, the macro as encode_macro_script writes it.
std::string encode_profile_data(const ProfileData& profile);

}  // namespace keltrin::records
