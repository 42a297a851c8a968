/*
 * Reads a Script from a JSON value, either as an object keyed by member name or as a positional
 * sequence, and writes a Script two ways: as JSON text and as a compact byte form. Small reader
 * lambdas over detail::ValueIn are combined by read_script, and decode_script runs it over a
 * value. append_script builds the JSON straight into one caller-owned string, using write_optional
 * to leave absent members out. BinaryWriter appends to a caller-owned byte vector, so calling
 * append_binary_count once and then append_script_binary per script gives the same bytes that
 * encode_script_list_binary produces in one call.
 */
#include "records/script.h"

#include <bit>
#include <cstring>

#include "json/writer.h"
#include "records/action_rules.h"

namespace keltrin::records {

namespace {

using detail::element;
using detail::member;
using detail::required;

// Used for description, trigger_hotkey and folder in both the object form and the positional form.
constexpr auto read_optional_string = detail::optional_of(detail::read_string);
// `meta` keeps whatever JSON arrived, null aside.
constexpr auto read_meta = [](detail::ValueIn in) -> std::optional<json::Value> {
  if (in.null()) return std::nullopt;
  return in.value();
};
constexpr auto read_actions = [](detail::ValueIn in) {
  return in.list([](detail::ValueIn e) { return detail::read_stored_action(e); });
};

// Accepts two shapes: an object, handled by the first callback, or a sequence read by position 0
// to 8 in Script's member order, handled by the second; kLength is the length text passed to every
// positional read.
Script read_script(detail::ValueIn in) {
  constexpr std::string_view kLength = "struct Script with 9 elements";
  return in.record(
      "struct Script",
      [](auto& map) {
        // Each member starts unset so the loop can tell which keys appeared. The doubly wrapped
        // optionals separate a key that never appeared (outer empty) from one that was read as
        // absent (inner empty).
        std::optional<std::string> id, name, trigger_mode;
        std::optional<std::optional<std::string>> description, trigger_hotkey, folder;
        std::optional<std::vector<Action>> actions;
        std::optional<std::uint64_t> loop_count;
        std::optional<std::optional<json::Value>> meta;
        // Keys may come in any order, and keys outside the nine known names are skipped rather
        // than rejected.
        while (auto key = map.next_key()) {
          if (*key == "id") {
            member(map, id, "id", detail::read_string);
          } else if (*key == "name") {
            member(map, name, "name", detail::read_string);
          } else if (*key == "description") {
            member(map, description, "description", read_optional_string);
          } else if (*key == "actions") {
            member(map, actions, "actions", read_actions);
          } else if (*key == "loop_count") {
            member(map, loop_count, "loop_count", detail::read_usize);
          } else if (*key == "trigger_mode") {
            member(map, trigger_mode, "trigger_mode", detail::read_string);
          } else if (*key == "trigger_hotkey") {
            member(map, trigger_hotkey, "trigger_hotkey", read_optional_string);
          } else if (*key == "folder") {
            member(map, folder, "folder", read_optional_string);
          } else if (*key == "meta") {
            member(map, meta, "meta", read_meta);
          } else {
            map.skip();
          }
        }
        Script s;
        // Only id, name, actions, loop_count and trigger_mode go through required; the four
        // optional members fall back to absent when their key is missing.
        s.id = required(id, "id");
        s.name = required(name, "name");
        s.description = description.value_or(std::nullopt);
        s.actions = required(actions, "actions");
        s.loop_count = required(loop_count, "loop_count");
        s.trigger_mode = required(trigger_mode, "trigger_mode");
        s.trigger_hotkey = trigger_hotkey.value_or(std::nullopt);
        s.folder = folder.value_or(std::nullopt);
        s.meta = meta.value_or(std::nullopt);
        return s;
      },
      [&](auto& seq) {
        Script s;
        s.id = element(seq, 0, kLength, detail::read_string);
        s.name = element(seq, 1, kLength, detail::read_string);
        s.description = element(seq, 2, kLength, read_optional_string);
        s.actions = element(seq, 3, kLength, read_actions);
        s.loop_count = element(seq, 4, kLength, detail::read_usize);
        s.trigger_mode = element(seq, 5, kLength, detail::read_string);
        s.trigger_hotkey = element(seq, 6, kLength, read_optional_string);
        s.folder = element(seq, 7, kLength, read_optional_string);
        s.meta = element(seq, 8, kLength, read_meta);
        return s;
      });
}

// Appends ,"name":value only when a value is present, so an absent member is left out rather than
// written as null. The leading comma relies on the caller having already written an earlier
// member.
void write_optional(std::string& out, std::string_view name, const std::optional<std::string>& value) {
  if (!value) return;
  out.append(",\"").append(name).append("\":");
  json::write_string(out, *value);
}

// The binary list form: one variable-length integer encoding for every count, length and loop count.
class BinaryWriter {
 public:
  std::vector<std::uint8_t>& bytes;  // appended to

  // Values up to 250 take one byte. Larger ones take a marker byte 251, 252 or 253 followed by 2,
  // 4 or 8 little-endian bytes. For example, 300 (0x12C) becomes 251, 0x2C, 0x01, and 70000
  // becomes 252 followed by four bytes.
  void varint(std::uint64_t v) {
    if (v <= 250) {
      bytes.push_back(static_cast<std::uint8_t>(v));
    } else if (v <= 0xFFFF) {
      bytes.push_back(251);
      little_endian(v, 2);
    } else if (v <= 0xFFFFFFFF) {
      bytes.push_back(252);
      little_endian(v, 4);
    } else {
      bytes.push_back(253);
      little_endian(v, 8);
    }
  }
  void text(std::string_view s) {
    varint(s.size());
    bytes.insert(bytes.end(), s.begin(), s.end());
  }
  // The double's raw bit pattern, low byte first, always eight bytes.
  void f64(double d) { little_endian(std::bit_cast<std::uint64_t>(d), 8); }
  // A present optional is byte 1 and its value; an absent one writes nothing at all.
  void optional_text(const std::optional<std::string>& s) {
    if (!s) return;
    bytes.push_back(1);
    text(*s);
  }
  // A null writes nothing and a boolean writes one byte. Arrays and objects write their count
  // first, then each element, or each name and value, recursively in iteration order.
  void value(const json::Value& v) {
    switch (v.kind()) {
      case json::Kind::Null:
        break;
      case json::Kind::Bool:
        bytes.push_back(v.as_bool() ? 1 : 0);
        break;
      case json::Kind::Unsigned:
        varint(v.as_unsigned());
        break;
      case json::Kind::Signed: {
        // Zig-zag in unsigned arithmetic: -1 -> 1, -2 -> 3, INT64_MIN -> 2^64-1.
        auto n = static_cast<std::uint64_t>(v.as_signed());
        // A non-negative 5 becomes 10 (shifted, XOR with 0). For a negative value, the XOR with
        // all ones flips the shifted bits.
        varint((n << 1) ^ (v.as_signed() < 0 ? ~std::uint64_t{0} : 0));
        break;
      }
      case json::Kind::Float:
        f64(v.as_float());
        break;
      case json::Kind::String:
        text(v.as_string());
        break;
      case json::Kind::Array:
        varint(v.as_array().size());
        for (const json::Value& e : v.as_array()) value(e);
        break;
      case json::Kind::Object:
        varint(v.as_object().size());
        for (const auto& [name, member] : v.as_object()) {
          text(name);
          value(member);
        }
        break;
    }
  }
  // An action: its "_id", the kind's value, then the payload in the same conventions.
  void action(const Action& a) {
    text(a._id);
    // The kind is the payload variant's alternative index, so reordering that variant's
    // alternatives changes the bytes written.
    varint(a.inner.payload.index());
    std::visit(
        [this](const auto& p) {
          using P = std::decay_t<decltype(p)>;
          if constexpr (std::is_same_v<P, Delay>) {
            varint(p.ms);
          } else if constexpr (std::is_same_v<P, MouseMoveRelative> || std::is_same_v<P, MouseMoveAbsolute>) {
            f64(p.x);
            f64(p.y);
            varint(p.duration);
          } else if constexpr (std::is_same_v<P, KeyDown> || std::is_same_v<P, KeyUp> ||
                               std::is_same_v<P, KeyPress>) {
            text(p.key);
          } else if constexpr (std::is_same_v<P, MouseScroll>) {
            text(p.direction);
          } else if constexpr (std::is_same_v<P, Comment>) {
            text(p.text);
          } else if constexpr (!std::is_same_v<P, SkipPoint>) {
            text(p.button);
          }
        },
        a.inner.payload);
  }

 private:
  // Writes the low `count` bytes of v, low byte first. varint only calls it with values that fit
  // in that many bytes.
  void little_endian(std::uint64_t v, int count) {
    for (int i = 0; i < count; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
};

}  // namespace

Result<Script> decode_script(const json::Value& value) {
  return detail::run_value(value, read_script);
}

std::string encode_script(const Script& script) {
  std::string out;
  append_script(out, script);
  return out;
}

// The member order is fixed, with id always first, so every later member can start with a comma.
void append_script(std::string& out, const Script& script) {
  out.append("{\"id\":");
  json::write_string(out, script.id);
  out.append(",\"name\":");
  json::write_string(out, script.name);
  write_optional(out, "description", script.description);
  out.append(",\"actions\":[");
  for (std::size_t i = 0; i < script.actions.size(); ++i) {
    // Written in place rather than through encode_action: one text for the whole listing, no text
    // per action.
    out.append(i > 0 ? ",{\"_id\":" : "{\"_id\":");
    json::write_string(out, script.actions[i]._id);
    out.push_back(',');
    // Writes the kind and payload members after "_id" and its comma; the braces around the action
    // are written here.
    detail::write_action_members(out, script.actions[i].inner.payload);
    out.push_back('}');
  }
  out.append("],\"loop_count\":");
  json::write_u64(out, script.loop_count);
  out.append(",\"trigger_mode\":");
  json::write_string(out, script.trigger_mode);
  write_optional(out, "trigger_hotkey", script.trigger_hotkey);
  write_optional(out, "folder", script.folder);
  // A meta holding null is treated as absent, matching the reader, which never produces one.
  if (script.meta && !script.meta->is_null()) {
    out.append(",\"meta\":");
    json::write_value(out, *script.meta);
  }
  out.push_back('}');
}

// The script count comes first, so the script records that follow can be counted off.
std::vector<std::uint8_t> encode_script_list_binary(const std::vector<Script>& scripts) {
  std::vector<std::uint8_t> bytes;
  append_binary_count(bytes, scripts.size());
  for (const Script& s : scripts) append_script_binary(bytes, s);
  return bytes;
}

// Members are written in Script's declaration order. The action count precedes the actions so that
// their end can be found.
void append_script_binary(std::vector<std::uint8_t>& out, const Script& s) {
  BinaryWriter w{out};
  w.text(s.id);
  w.text(s.name);
  w.optional_text(s.description);
  w.varint(s.actions.size());
  for (const Action& a : s.actions) w.action(a);
  w.varint(s.loop_count);
  w.text(s.trigger_mode);
  w.optional_text(s.trigger_hotkey);
  w.optional_text(s.folder);
  if (s.meta && !s.meta->is_null()) {
    // The presence marker for meta is written directly, since optional_text handles only strings.
    w.bytes.push_back(1);
    w.value(*s.meta);
  }
}

// Uses the same varint as every other count, so it can begin a list that append_script_binary then
// fills one script at a time.
void append_binary_count(std::vector<std::uint8_t>& out, std::uint64_t count) {
  BinaryWriter{out}.varint(count);
}

}  // namespace keltrin::records
