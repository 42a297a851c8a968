// Script, the macro as the library stores it and the UI edits it, and the binary form of a script list.
//
// JSON: "id", "name", ["description"], "actions" (Action objects, "_id" first), "loop_count",
// "trigger_mode", ["trigger_hotkey"], ["folder"], ["meta"]; an absent optional member is left out, never
// written as null. `trigger_mode` is free text here; the names are enforced only when the macro is
// armed (read as a MacroScript). Read on the value path only (command arguments); the repository builds
// Scripts from table columns.
//
// Thread safety: plain value types and pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/value.h"
#include "records/action.h"
#include "util/result.h"

namespace keltrin::records {

struct Script {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::vector<Action> actions;
  std::uint64_t loop_count = 0;
  std::string trigger_mode;
  std::optional<std::string> trigger_hotkey;
  std::optional<std::string> folder;
  std::optional<json::Value> meta;  // never holds a null: null reads as absent
  bool operator==(const Script&) const = default;
};

Result<Script> decode_script(const json::Value& value);
std::string encode_script(const Script& script);
// The same JSON appended to `out`, so that a listing writes all its scripts into one text.
void append_script(std::string& out, const Script& script);
// The list as bytes: counts and lengths as variable-length integers, present optionals as byte 1 and
// the value, absent optionals as nothing. Only written; nothing reads it back.
std::vector<std::uint8_t> encode_script_list_binary(const std::vector<Script>& scripts);
// The pieces of that form, for a listing that writes one script at a time and never holds the list:
// the list is the script count as a variable-length integer, then each script's bytes.
void append_script_binary(std::vector<std::uint8_t>& out, const Script& script);
void append_binary_count(std::vector<std::uint8_t>& out, std::uint64_t count);

}  // namespace keltrin::records
