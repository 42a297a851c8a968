// The stored script record (value path), its exact JSON and the binary list form byte for byte.
#include "records/script.h"

#include <gtest/gtest.h>

#include <cstring>

#include "json/reader.h"
#include "records/paths.h"

namespace keltrin::records {
namespace {

// A valid Script object with `extra` spliced in before the closing brace.
std::string script_with(const std::string& extra) {
  // trigger_mode "t" is accepted because the stored Script record takes any string, unlike the
  // macro's three names.
  return R"({"id":"x","name":"n","actions":[],"loop_count":1,"trigger_mode":"t")" + extra + "}";
}

TEST(ScriptDecoding, FollowsTheTable) {
  // The required members in the order the encoder writes them, left open so rows can close or
  // extend it.
  const std::string base = R"({"id":"x","name":"n","actions":[],"loop_count":1,"trigger_mode":"t")";
  std::vector<std::pair<std::string, std::string>> rows = {
      {script_with(R"(,"description":null)"), base + "}"},
      {script_with(R"(,"description":"","trigger_hotkey":null,"folder":"","meta":null)"),
       R"({"id":"x","name":"n","description":"","actions":[],"loop_count":1,"trigger_mode":"t","folder":""})"},
      {script_with(R"(,"folder":"Games","trigger_hotkey":"ctrl+F9","description":"d","unknown":[1])"),
       R"({"id":"x","name":"n","description":"d","actions":[],"loop_count":1,"trigger_mode":"t",)"
       R"("trigger_hotkey":"ctrl+F9","folder":"Games"})"},
      {script_with(R"(,"meta":{"b":1,"a":[true,null]})"), base + R"(,"meta":{"a":[true,null],"b":1}})"},
      {script_with(R"(,"meta":{"f":1.0,"g":1e2,"h":-0,"i":-5,"j":18446744073709551615})"),
       base + R"(,"meta":{"f":1.0,"g":100.0,"h":-0.0,"i":-5,"j":18446744073709551615}})"},
      {script_with(R"(,"meta":"a\u0001\"\\/\u00e9\t")"), base + R"(,"meta":"a\u0001\"\\/é\t"})"},
      {script_with(R"(,"meta":false)"), base + R"(,"meta":false})"},
      {R"({"id":"x","name":"n","actions":[],"loop_count":1,"trigger_mode":"anything"})",
       R"({"id":"x","name":"n","actions":[],"loop_count":1,"trigger_mode":"anything"})"},
      {R"({"id":"5b0c","name":"New Macro","description":"Test","actions":[{"_id":"a1","type":"Delay","data":10}],)"
       R"("loop_count":1,"trigger_mode":"hold_loop","folder":"Games"})",
       R"({"id":"5b0c","name":"New Macro","description":"Test","actions":[{"_id":"a1","type":"Delay","data":10}],)"
       R"("loop_count":1,"trigger_mode":"hold_loop","folder":"Games"})"},
      {R"(["x","n",null,[],1,"t",null,null,null])", base + "}"},
      {R"(["x","n","d",[{"_id":"a","type":"SkipPoint"}],1,"t","h","f",{"k":[]}])",
       R"({"id":"x","name":"n","description":"d","actions":[{"_id":"a","type":"SkipPoint"}],"loop_count":1,)"
       R"("trigger_mode":"t","trigger_hotkey":"h","folder":"f","meta":{"k":[]}})"},

      {script_with(R"(,"folder":5)"), "invalid type: integer `5`, expected a string"},
      {script_with(R"(,"description":[])"), "invalid type: sequence, expected a string"},
      {R"({"id":"x","name":"n","actions":[],"loop_count":2.5,"trigger_mode":"t"})",
       "invalid type: floating point `2.5`, expected usize"},
      {R"({"id":"x","name":"n","actions":[],"loop_count":-1,"trigger_mode":"t"})",
       "invalid value: integer `-1`, expected usize"},
      {R"({"id":"x","name":"n","actions":[{"type":"Delay","data":1}],"loop_count":1,"trigger_mode":"t"})",
       "missing field `_id`"},
      {R"({"id":"x","name":"n","actions":[5],"loop_count":1,"trigger_mode":"t"})",
       "invalid type: integer `5`, expected struct Action"},
      {R"({"id":"x","name":"n","actions":{},"loop_count":1,"trigger_mode":"t"})",
       "invalid type: map, expected a sequence"},
      {R"(["x","n",null,[],1,"t",null,null])", "invalid length 8, expected struct Script with 9 elements"},
      {R"(["x","n",null,[],1,"t",null,null,null,null])",
       "invalid length 10, expected fewer elements in array"},
      {R"({"name":"n","actions":[],"loop_count":1,"trigger_mode":"t"})", "missing field `id`"},
      {R"({"id":"x","actions":[],"loop_count":1,"trigger_mode":"t"})", "missing field `name`"},
      {R"({"id":"x","name":"n","loop_count":1,"trigger_mode":"t"})", "missing field `actions`"},
      {R"({"id":"x","name":"n","actions":[],"trigger_mode":"t"})", "missing field `loop_count`"},
      {R"({"id":"x","name":"n","actions":[],"loop_count":1})", "missing field `trigger_mode`"},
      {"{}", "missing field `id`"},
      {R"({"id":null,"name":"n","actions":[],"loop_count":1,"trigger_mode":"t"})",
       "invalid type: null, expected a string"},
      {R"({"id":"x","name":"n","actions":[],"loop_count":1,"trigger_mode":null})",
       "invalid type: null, expected a string"},
      // Members are visited in name order, so "actions" is met first and "id" before "loop_count".
      {R"({"name":5,"actions":[{"type":"Foo"}],"loop_count":1,"trigger_mode":"t"})", "missing field `_id`"},
      {R"({"id":5,"name":"n","actions":[],"loop_count":-1,"trigger_mode":"t"})",
       "invalid type: integer `5`, expected a string"},
      {R"({"name":"n","actions":[],"loop_count":-1,"trigger_mode":"t"})",
       "invalid value: integer `-1`, expected usize"},
      {"\"x\"", "invalid type: string \"x\", expected struct Script"},
  };
  // Value path only, so no refusal carries a position.
  testing::check_value_rows(rows, decode_script, encode_script);
}

TEST(ScriptEncoding, LeavesOutAbsentOptionals) {
  // A default Script has no actions and loop_count 0, which is what the first expectation shows.
  Script s;
  s.id = "i";
  s.name = "n";
  s.trigger_mode = "t";
  EXPECT_EQ(encode_script(s), R"({"id":"i","name":"n","actions":[],"loop_count":0,"trigger_mode":"t"})");
  s.meta = json::Value();  // a null held by a caller is written as absent, not as "meta":null
  EXPECT_EQ(encode_script(s), R"({"id":"i","name":"n","actions":[],"loop_count":0,"trigger_mode":"t"})");
}

// Each int is truncated to its low byte, so character literals and values up to 255 both fit.
std::vector<std::uint8_t> bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

// Sets only the required members; "one_shot" gives an 8-byte trigger-mode text after its length
// byte.
Script minimal(std::uint64_t loop_count) {
  Script s;
  s.id = "a";
  s.name = "b";
  s.loop_count = loop_count;
  s.trigger_mode = "one_shot";
  return s;
}

TEST(ScriptListBinary, EmptyListAndTheMinimalScript) {
  // An empty list is just its count, 0.
  EXPECT_EQ(encode_script_list_binary({}), bytes({0}));
  // Traced: 1 script; 1,'a' for the id; 1,'b' for the name; 0 for the empty action list; 251 then
  // 44,1 for 300 (44 + 1×256); then 8 and the mode's bytes.
  EXPECT_EQ(encode_script_list_binary({minimal(300)}),
            bytes({1, 1, 97, 1, 98, 0, 251, 44, 1, 8, 'o', 'n', 'e', '_', 's', 'h', 'o', 't'}));
}

// Values up to 250 take one byte. Above that, 251, 252 or 253 announces a 2-, 4- or 8-byte
// little-endian value. 251 itself therefore needs 251,251,0, and 65536 needs 252 then 0,0,1,0.
TEST(ScriptListBinary, VariableLengthIntegerBoundaries) {
  struct Case {
    std::uint64_t loop_count;
    std::vector<std::uint8_t> encoded;
  };
  const Case cases[] = {
      {0, bytes({0})},
      {250, bytes({250})},
      {251, bytes({251, 251, 0})},
      {65535, bytes({251, 255, 255})},
      {65536, bytes({252, 0, 0, 1, 0})},
      {4294967295, bytes({252, 255, 255, 255, 255})},
      {4294967296, bytes({253, 0, 0, 0, 0, 1, 0, 0, 0})},
      {UINT64_MAX, bytes({253, 255, 255, 255, 255, 255, 255, 255, 255})},
  };
  for (const Case& c : cases) {
    // The six bytes before the loop count: list count, id, name, and an action count of 0, as in
    // minimal(300).
    std::vector<std::uint8_t> expected = bytes({1, 1, 97, 1, 98, 0});
    expected.insert(expected.end(), c.encoded.begin(), c.encoded.end());
    for (int b : std::initializer_list<int>{8, 'o', 'n', 'e', '_', 's', 'h', 'o', 't'}) {
      expected.push_back(static_cast<std::uint8_t>(b));
    }
    EXPECT_EQ(encode_script_list_binary({minimal(c.loop_count)}), expected) << c.loop_count;
  }
}

TEST(ScriptListBinary, TextLengthsUseTheSameEncoding) {
  Script s = minimal(0);
  // 251 bytes is the smallest id length that needs the two-byte form. out[0] is the list count,
  // out[1..3] is 251,251,0, bytes 4 to 254 are the id, and byte 255 is the name's length.
  s.id = std::string(251, 'z');
  auto out = encode_script_list_binary({s});
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(bytes({out[1], out[2], out[3]}), bytes({251, 251, 0}));
  EXPECT_EQ(out[4], 'z');
  EXPECT_EQ(out[4 + 251], 1);  // the name's length follows the id's bytes
}

// Only the meta bytes of a script whose other members are minimal.
std::vector<std::uint8_t> meta_bytes(const std::string& meta) {
  Script s = minimal(0);
  // Every case's meta text is valid JSON, so dereferencing the parse result holds here.
  s.meta = *json::parse_value(meta);
  auto out = encode_script_list_binary({s});
  // The minimal encoding's length is where meta's bytes begin, because meta is written after every
  // other member.
  std::size_t prefix = encode_script_list_binary({minimal(0)}).size();
  EXPECT_EQ(out[prefix], 1);  // the present marker
  return {out.begin() + static_cast<std::ptrdiff_t>(prefix) + 1, out.end()};
}

TEST(ScriptListBinary, MetaValueForm) {
  struct Case {
    std::string meta;
    std::vector<std::uint8_t> encoded;
  };
  // Negative integers are written as 2×|n| - 1 (-1 as 1, -2 as 3, the int64 minimum as all ones),
  // while 7 and 300 keep their own value in the same variable-length form. 1.5 is its
  // little-endian double. Arrays and strings start with a count, and object keys come out sorted.
  // Traced: 2 members; "a" then -1 as 1; "b" then 1 member "d" with value 1.
  const Case cases[] = {
      {"-1", bytes({1})},
      {"-2", bytes({3})},
      {"-9223372036854775808", bytes({253, 255, 255, 255, 255, 255, 255, 255, 255})},
      {"7", bytes({7})},
      {"300", bytes({251, 44, 1})},
      {"1.5", bytes({0, 0, 0, 0, 0, 0, 0xF8, 0x3F})},
      {"true", bytes({1})},
      {"false", bytes({0})},
      {"[null,true]", bytes({2, 1})},  // null writes nothing
      {"\"hi\"", bytes({2, 'h', 'i'})},
      {R"({"b":{"d":1},"a":-1})", bytes({2, 1, 'a', 1, 1, 'b', 1, 1, 'd', 1})},
  };
  for (const Case& c : cases) EXPECT_EQ(meta_bytes(c.meta), c.encoded) << c.meta;
}

TEST(ScriptListBinary, EveryOptionalPresentInOrder) {
  Script s = minimal(2);
  s.description = "d";
  s.trigger_hotkey = "h";
  s.folder = "f";
  s.meta = json::Value(true);
  // One action of each of four kinds. The byte after each action's id is its kind: Delay 0,
  // KeyPress 3, MouseMoveAbsolute 5, SkipPoint 12.
  s.actions = {{"i", {Delay{300}}},
               {"j", {MouseMoveAbsolute{1.5, -2, 7}}},
               {"k", {KeyPress{"e"}}},
               {"l", {SkipPoint{}}}};
  // List count 1, id, name, a 1 marking the present description, then 1,'d', then 4 actions.
  std::vector<std::uint8_t> expected = bytes({1, 1, 'a', 1, 'b', 1, 1, 'd', 4});
  auto append = [&](std::initializer_list<int> more) {
    for (int b : more) expected.push_back(static_cast<std::uint8_t>(b));
  };
  append({1, 'i', 0, 251, 44, 1});
  // Two little-endian doubles, 1.5 and -2.0 (whose high byte is 0xC0), then 7 in the
  // variable-length integer form.
  append({1, 'j', 5, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0xC0, 7});
  append({1, 'k', 3, 1, 'e'});
  append({1, 'l', 12});
  // loop_count 2 and the mode's text. Then hotkey, folder and meta each begin with a 1 marker
  // before their value, in member order, and true is written as 1.
  append({2, 8, 'o', 'n', 'e', '_', 's', 'h', 'o', 't', 1, 1, 'h', 1, 1, 'f', 1, 1});
  EXPECT_EQ(encode_script_list_binary({s}), expected);
}

}  // namespace
}  // namespace keltrin::records
