// The engine macro and its trigger mode on both decoding paths, and its exact JSON.
#include "records/macro_script.h"

#include <gtest/gtest.h>

#include "json/reader.h"
#include "records/paths.h"

namespace keltrin::records {
namespace {

using testing::kTextOnly;
using testing::Row;

// Tail of every unknown-variant refusal for the trigger mode. Rows add the position after it, and
// the value path's expected text is the same with that position stripped, so both paths must list
// the modes in this order.
const std::string kModes = ", expected one of `hold_loop`, `one_shot`, `trigger_run`";
// A full macro object missing only its trigger_mode and closing brace, so rows can splice in a
// mode member or close it as it stands. It is 39 characters long, which fixes the columns in the
// rows below.
const std::string kHead = R"({"name":"m","actions":[],"loop_count":1)";

// Where a row gives a third string, the two paths differ. For a null, empty, two-key or integer
// mode, the text path reports "expected value" at the value's first character: 39 characters of
// kHead plus 16 for ,"trigger_mode": puts it at column 56. The value path names the type instead.
// For a repeated "name", the text path refuses at the second key's closing quote, column 18, while
// the value path keeps the later "n".
TEST(MacroScriptDecoding, BothPathsFollowTheTable) {
  // A missing trigger_mode comes back as hold_loop, and a one-key map whose value is null selects
  // that mode. The array form takes three or four elements, with the mode fourth. Columns count
  // bytes rather than characters: the two two-byte letters in the UTF-8 row move the integer 5 to
  // column 27.
  std::vector<Row> rows = {
      {kHead + "}", R"({"name":"m","actions":[],"loop_count":1,"trigger_mode":"hold_loop"})"},
      {kHead + R"(,"trigger_mode":"trigger_run"})",
       R"({"name":"m","actions":[],"loop_count":1,"trigger_mode":"trigger_run"})"},
      {kHead + R"(,"trigger_mode":{"one_shot":null}})",
       R"({"name":"m","actions":[],"loop_count":1,"trigger_mode":"one_shot"})"},
      {kHead + R"(,"trigger_mode":null})", "expected value at line 1 column 56",
       "invalid type: null, expected string or map"},
      {kHead + R"(,"trigger_mode":"Hold_Loop"})",
       "unknown variant `Hold_Loop`" + kModes + " at line 1 column 66"},
      {kHead + R"(,"trigger_mode":{"one_shot":1}})",
       "invalid type: integer `1`, expected unit at line 1 column 68"},
      {kHead + R"(,"trigger_mode":{}})", "expected value at line 1 column 57",
       "invalid value: map, expected map with a single key"},
      {kHead + R"(,"trigger_mode":{"one_shot":null,"hold_loop":null}})", "expected value at line 1 column 71",
       "invalid value: map, expected map with a single key"},
      {kHead + R"(,"trigger_mode":5})", "expected value at line 1 column 56",
       "invalid type: integer `5`, expected string or map"},
      {R"(["m",[],0])", R"({"name":"m","actions":[],"loop_count":0,"trigger_mode":"hold_loop"})"},
      {R"(["m",[],0,"trigger_run"])",
       R"({"name":"m","actions":[],"loop_count":0,"trigger_mode":"trigger_run"})"},
      {R"(["m",[]])", "invalid length 2, expected struct MacroScript with 4 elements at line 1 column 8"},
      {"[]", "invalid length 0, expected struct MacroScript with 4 elements at line 1 column 2"},
      {R"(["m",[],0,"one_shot",1])", "trailing characters at line 1 column 22",
       "invalid length 5, expected fewer elements in array"},
      {R"({"name":"m","actions":[],"loop_count":-1})",
       "invalid value: integer `-1`, expected usize at line 1 column 40"},
      {R"({"name":"m","actions":[],"loop_count":2.0})",
       "invalid type: floating point `2.0`, expected usize at line 1 column 41"},
      {R"({"actions":[]})", "missing field `name` at line 1 column 14"},
      {"{}", "missing field `name` at line 1 column 2"},
      {R"({"name":"m","loop_count":1})", "missing field `actions` at line 1 column 27"},
      {R"({"name":"m","actions":{}})", "invalid type: map, expected a sequence at line 1 column 22"},
      {R"({"name":5,"actions":7})", "invalid type: integer `5`, expected a string at line 1 column 9",
       "invalid type: integer `7`, expected a sequence"},
      {R"({"name":"m","actions":[{"type":"Delay","data":1},{"data":-1,"type":"Delay"}],"loop_count":1})",
       "invalid value: integer `-1`, expected u64 at line 1 column 75"},
      {R"({"name":"m","actions":[["Delay"]],"loop_count":1})",
       "invalid length 1, expected adjacently tagged enum Action at line 1 column 32"},
      {R"({"name":"m","name":"n","actions":[],"loop_count":1})", "duplicate field `name` at line 1 column 18",
       R"({"name":"n","actions":[],"loop_count":1,"trigger_mode":"hold_loop"})"},
      // A stored Script object arms as a macro: its other members and the actions' "_id" are ignored.
      {R"({"id":"x","name":"m","description":null,"actions":[{"_id":"a","type":"Delay","data":5}],)"
       R"("loop_count":3,"trigger_mode":"one_shot","folder":"F","meta":{"z":1}})",
       R"({"name":"m","actions":[{"type":"Delay","data":5}],"loop_count":3,"trigger_mode":"one_shot"})"},
      {R"({"id":"x","name":"m","actions":[],"loop_count":3,"trigger_mode":"anything"})",
       "unknown variant `anything`" + kModes + " at line 1 column 74"},
      {"5", "invalid type: integer `5`, expected struct MacroScript at line 1 column 1"},
      {"{\n  \"name\": \"m\",\n  \"actions\": [],\n  \"loop_count\": 1.5\n}",
       "invalid type: floating point `1.5`, expected usize at line 4 column 19"},
      {"{\n  \"name\": \"m\",\n  \"actions\": []\n}", "missing field `loop_count` at line 4 column 1"},
      {"{\"name\":\n[1]}", "invalid type: sequence, expected a string at line 2 column 0"},
      {"{\"name\":\"\xC3\xA9\xC3\xA9\", \"actions\":5}",
       "invalid type: integer `5`, expected a sequence at line 1 column 27"},
      {kHead + R"(,"trigger_mode":"one_shot")", "EOF while parsing an object at line 1 column 65", kTextOnly},
  };
  // Successes from both paths are re-encoded with encode_macro_script. Every success therefore
  // compares against the four-member form, with trigger_mode written even when the input left it
  // out, and with the stored Script object's extra members and "_id" dropped.
  testing::check_rows(rows, parse_macro_script, decode_macro_script, encode_macro_script);
}

// A mode is accepted either as a bare name or as a one-key map with a null value. An unknown name
// is reported at its closing quote: column 6 for "once", or column 7 when it is a map key.
TEST(TriggerModeDecoding, NamesAndSingleKeyMaps) {
  std::vector<Row> rows = {
      {R"("hold_loop")", "hold_loop"},
      {R"("one_shot")", "one_shot"},
      {R"({"trigger_run":null})", "trigger_run"},
      {R"("once")", "unknown variant `once`" + kModes + " at line 1 column 6"},
      {R"({"once":null})", "unknown variant `once`" + kModes + " at line 1 column 7"},
      {"true", "expected value at line 1 column 1", "invalid type: boolean `true`, expected string or map"},
      {"[]", "expected value at line 1 column 1", "invalid type: sequence, expected string or map"},
  };
  // The encoder here is the mode's name, so each success row expects a bare name rather than JSON.
  testing::check_rows(rows, parse_trigger_mode, decode_trigger_mode,
                      [](TriggerMode m) { return std::string(trigger_mode_name(m)); });
  // Pins the enumerator order hold_loop, one_shot, trigger_run as 0, 1, 2. Reordering the enum
  // fails these checks.
  EXPECT_EQ(static_cast<int>(TriggerMode::hold_loop), 0);
  EXPECT_EQ(static_cast<int>(TriggerMode::one_shot), 1);
  EXPECT_EQ(static_cast<int>(TriggerMode::trigger_run), 2);
}

TEST(MacroScriptEncoding, WritesAllFourMembers) {
  // One action of each of three kinds. SkipPoint carries no data, so it is written with "type"
  // alone.
  MacroScript script{"New Macro", {{KeyPress{"e"}}, {Delay{250}}, {SkipPoint{}}}, 0, TriggerMode::one_shot};
  EXPECT_EQ(encode_macro_script(script),
            R"({"name":"New Macro","actions":[{"type":"KeyPress","data":"e"},{"type":"Delay","data":250},)"
            R"({"type":"SkipPoint"}],"loop_count":0,"trigger_mode":"one_shot"})");
  // A value-initialized macro encodes with an empty name, no actions, loop_count 0 and hold_loop,
  // so absent members are still written.
  EXPECT_EQ(encode_macro_script({}), R"({"name":"","actions":[],"loop_count":0,"trigger_mode":"hold_loop"})");
  // Round trip through the text path; equality covers the name, all three actions, the loop count
  // and the mode.
  auto back = parse_macro_script(encode_macro_script(script));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, script);
}

}  // namespace
}  // namespace keltrin::records
