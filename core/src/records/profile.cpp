/*
 * Decodes profile headers and whole profiles, on the parsed-Value path only, and encodes both.
 * read_profile nests read_metadata and the shared read_macro_script, so a profile's macro follows
 * exactly the rules of a standalone MacroScript. encode_profile_data builds one string by chaining
 * write_metadata and write_macro_script.
 */
#include "records/profile.h"

#include "json/writer.h"
#include "records/macro_rules.h"

namespace keltrin::records {

namespace {

using detail::element;
using detail::member;
using detail::required;

constexpr auto read_metadata = [](auto in) {
  constexpr std::string_view kLength = "struct ProfileMetadata with 5 elements";
  return in.record(
      "struct ProfileMetadata",
      [](auto& map) {
        std::optional<std::string> id, name, revision_id;
        std::optional<std::uint32_t> version;
        // The outer optional records whether the member appeared at all, which member uses for its
        // duplicate check. The inner one holds a null.
        std::optional<std::optional<std::uint64_t>> last_synced_at;
        while (auto key = map.next_key()) {
          if (*key == "id") {
            member(map, id, "id", detail::read_string);
          } else if (*key == "name") {
            member(map, name, "name", detail::read_string);
          } else if (*key == "version") {
            // Read as u32, so a value above UINT32_MAX such as 4294967296 is refused as an invalid
            // value, not truncated.
            member(map, version, "version", detail::read_u32);
          } else if (*key == "revision_id") {
            member(map, revision_id, "revision_id", detail::read_string);
          } else if (*key == "last_synced_at") {
            // A null here reads as no timestamp instead of being refused as a wrong type.
            member(map, last_synced_at, "last_synced_at", detail::optional_of(detail::read_u64));
          } else {
            map.skip();
          }
        }
        ProfileMetadata m;
        m.id = required(id, "id");
        m.name = required(name, "name");
        m.version = required(version, "version");
        m.revision_id = required(revision_id, "revision_id");
        // Absent and null both give no timestamp. This is the only object member that may be left
        // out; the other four are required.
        m.last_synced_at = last_synced_at.value_or(std::nullopt);
        return m;
      },
      [&](auto& seq) {
        ProfileMetadata m;
        m.id = element(seq, 0, kLength, detail::read_string);
        m.name = element(seq, 1, kLength, detail::read_string);
        m.version = element(seq, 2, kLength, detail::read_u32);
        m.revision_id = element(seq, 3, kLength, detail::read_string);
        // In the array form all five elements must be present, so last_synced_at may be null here
        // but cannot be omitted, unlike in the object form.
        m.last_synced_at = element(seq, 4, kLength, detail::optional_of(detail::read_u64));
        return m;
      });
};

// Both the object and the array form require both members. Each member may itself be in either
// form, because the nested readers accept both.
constexpr auto read_profile = [](auto in) {
  constexpr std::string_view kLength = "struct ProfileData with 2 elements";
  return in.record(
      "struct ProfileData",
      [](auto& map) {
        std::optional<ProfileMetadata> metadata;
        std::optional<MacroScript> script;
        while (auto key = map.next_key()) {
          if (*key == "metadata") {
            member(map, metadata, "metadata", read_metadata);
          } else if (*key == "script") {
            member(map, script, "script", detail::read_macro_script);
          } else {
            map.skip();
          }
        }
        ProfileData p;
        p.metadata = required(metadata, "metadata");
        p.script = required(script, "script");
        return p;
      },
      [&](auto& seq) {
        ProfileData p;
        // A failure inside the nested header is refused from within read_metadata, so its message
        // names the header's own member or length.
        p.metadata = element(seq, 0, kLength, read_metadata);
        p.script = element(seq, 1, kLength, detail::read_macro_script);
        return p;
      });
};

// Members are always written in declaration order, with the 32-bit version widened for write_u64
// and "last_synced_at":null when there is no timestamp, so the output decodes back to an equal
// header.
void write_metadata(std::string& out, const ProfileMetadata& m) {
  out.append("{\"id\":");
  json::write_string(out, m.id);
  out.append(",\"name\":");
  json::write_string(out, m.name);
  out.append(",\"version\":");
  json::write_u64(out, m.version);
  out.append(",\"revision_id\":");
  json::write_string(out, m.revision_id);
  out.append(",\"last_synced_at\":");
  if (m.last_synced_at) {
    json::write_u64(out, *m.last_synced_at);
  } else {
    out.append("null");
  }
  out.push_back('}');
}

}  // namespace

Result<ProfileMetadata> decode_profile_metadata(const json::Value& value) {
  return detail::run_value(value, read_metadata);
}

Result<ProfileData> decode_profile_data(const json::Value& value) {
  return detail::run_value(value, read_profile);
}

std::string encode_profile_metadata(const ProfileMetadata& metadata) {
  std::string out;
  write_metadata(out, metadata);
  return out;
}

std::string encode_profile_data(const ProfileData& profile) {
  // The opening member name is written first, and the nested writers append their objects in place
  // after it.
  std::string out = "{\"metadata\":";
  write_metadata(out, profile.metadata);
  out.append(",\"script\":");
  detail::write_macro_script(out, profile.script);
  out.push_back('}');
  return out;
}

}  // namespace keltrin::records
