// Actions on both decoding paths, their refusals and positions, and their exact JSON.
#include "records/action.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "json/reader.h"
#include "records/paths.h"

namespace keltrin::records {
namespace {

using testing::kTextOnly;
using testing::Row;

// The suffix of every unknown-kind refusal: the thirteen kind names, in the order whose indexes
// ActionKinds checks against the enum's values.
const std::string kUnknownTail =
    ", expected one of `Delay`, `KeyDown`, `KeyUp`, `KeyPress`, `MouseMoveRelative`, `MouseMoveAbsolute`, "
    "`MouseClick`, `MouseDoubleClick`, `MouseHold`, `MouseRelease`, `MouseScroll`, `Comment`, `SkipPoint`";

// Rows for the stored form; the engine's form words the same refusals with "Action" (see below).
std::vector<Row> action_rows() {
  // Each row holds an input and the text path's canonical output or error; a third entry is
  // kTextOnly where only text can carry the fault, or else the value path's own outcome, whose
  // messages name no position. Columns count from one: {"type":"SkipPoint"} is 20 characters, so
  // the extra brace is column 21. A number past u64 is read as a float, so 18446744073709551615 is
  // accepted and 18446744073709551616 refused as floating point; 1e400 fails as text, while 1e-400
  // becomes 0.0 and is refused as a float.
  return {
      // Accepted shapes and their canonical form.
      {R"({"type":"Delay","data":10})", R"({"type":"Delay","data":10})"},
      {R"({"data":10,"type":"Delay"})", R"({"type":"Delay","data":10})"},
      {R"(["Delay",10])", R"({"type":"Delay","data":10})"},
      {R"({"type":"SkipPoint"})", R"({"type":"SkipPoint"})"},
      {R"({"type":"SkipPoint","data":null})", R"({"type":"SkipPoint"})"},
      {R"({"data":null,"type":"SkipPoint"})", R"({"type":"SkipPoint"})"},
      {R"(["SkipPoint",null])", R"({"type":"SkipPoint"})"},
      {R"({"x":1,"type":"SkipPoint","y":2})", R"({"type":"SkipPoint"})"},
      {R"({"type":"KeyPress","data":"a","note":[1,2]})", R"({"type":"KeyPress","data":"a"})"},
      {R"({"type":"KeyDown","data":""})", R"({"type":"KeyDown","data":""})"},
      {R"({"type":"Delay","data":18446744073709551615})", R"({"type":"Delay","data":18446744073709551615})"},
      {R"({"type":"MouseMoveRelative","data":{"x":5,"y":-3,"duration":0}})",
       R"({"type":"MouseMoveRelative","data":{"x":5.0,"y":-3.0,"duration":0}})"},
      {R"({"type":"MouseMoveAbsolute","data":{"duration":10,"q":{},"y":20.25,"x":100.5}})",
       R"({"type":"MouseMoveAbsolute","data":{"x":100.5,"y":20.25,"duration":10}})"},
      {R"({"type":"MouseMoveAbsolute","data":{"x":-0,"y":1e2,"duration":1}})",
       R"({"type":"MouseMoveAbsolute","data":{"x":-0.0,"y":100.0,"duration":1}})"},
      {R"({"type":{"Comment":null},"data":"hi"})", R"({"type":"Comment","data":"hi"})"},
      {R"({"data":"Up","type":{"MouseScroll":null}})", R"({"type":"MouseScroll","data":"Up"})"},
      {R"( { "type" : "MouseClick" , "data" : "left" } )", R"({"type":"MouseClick","data":"left"})"},
      // Close to the written form, which has a shorter way in: the same outcome either way.
      {R"({"type":"KeyUp","data":"\u00e9\t"})", "{\"type\":\"KeyUp\",\"data\":\"\xC3\xA9\\t\"}"},
      {"{\"type\":\"Comment\",\"data\":\"\xC3\"}", "invalid unicode code point at line 1 column 28",
       kTextOnly},
      {R"({"type":"MouseMoveAbsolute","data":{"x":1,"y":2,"duration":3.0}})",
       "invalid type: floating point `3.0`, expected u64 at line 1 column 62"},
      {R"({"type":"MouseMoveRelative","data":{"x":1,"y":2,"duration":18446744073709551616}})",
       "invalid type: floating point `1.8446744073709552e+19`, expected u64 at line 1 column 79"},
      {R"({"type":"MouseMoveRelative","data":{"x":1,"y":2,"duration":3}}})",
       "trailing characters at line 1 column 63", kTextOnly},
      {R"({"type":"SkipPoint"}})", "trailing characters at line 1 column 21", kTextOnly},
      {R"({"type":"Delay","data":1,"type":"Delay"})", "duplicate field `type` at line 1 column 31",
       kTextOnly},

      // Array form.
      {R"(["SkipPoint"])",
       "invalid length 1, expected adjacently tagged enum ActionInner at line 1 column 13"},
      {R"([])", "invalid length 0, expected adjacently tagged enum ActionInner at line 1 column 2"},
      {R"([{"Delay":null},10])", "invalid type: map, expected variant identifier at line 1 column 1"},
      {R"([3,10])", "invalid type: integer `3`, expected variant identifier at line 1 column 2"},
      {R"(["Delay",10,5])", "trailing characters at line 1 column 13",
       "invalid length 3, expected fewer elements in array"},
      {R"(["Foo",10])", "unknown variant `Foo`" + kUnknownTail + " at line 1 column 6"},
      {R"(["Delay",-1])", "invalid value: integer `-1`, expected u64 at line 1 column 11"},

      // Other JSON types.
      {"5", "invalid type: integer `5`, expected adjacently tagged enum ActionInner at line 1 column 1"},
      {R"("Delay")",
       "invalid type: string \"Delay\", expected adjacently tagged enum ActionInner at line 1 column 7"},
      {"null", "invalid type: null, expected adjacently tagged enum ActionInner at line 1 column 4"},

      // The kind.
      {R"({"type":"delay","data":10})", "unknown variant `delay`" + kUnknownTail + " at line 1 column 15"},
      {R"({"type":{"Comment":1},"data":"hi"})",
       "invalid type: integer `1`, expected unit at line 1 column 20"},
      {R"({"type":{},"data":"hi"})", "expected value at line 1 column 10",
       "invalid value: map, expected map with a single key"},
      {R"({"type":{"Comment":null,"x":1},"data":"hi"})", "expected value at line 1 column 23",
       "invalid value: map, expected map with a single key"},
      {R"({"type":{"Foo":null},"data":"hi"})",
       "unknown variant `Foo`" + kUnknownTail + " at line 1 column 14"},
      {R"({"type":5,"data":1})", "expected value at line 1 column 9",
       "invalid type: integer `5`, expected string or map"},
      {R"({"type":null,"data":1})", "expected value at line 1 column 9",
       "invalid type: null, expected string or map"},
      {R"({"type":[],"data":1})", "expected value at line 1 column 9",
       "invalid type: sequence, expected string or map"},
      {R"({"data":5})", "missing field `type` at line 1 column 10"},
      {"{}", "missing field `type` at line 1 column 2"},
      {R"({"type":"Delay"})", "missing field `data` at line 1 column 16"},
      {R"({"type":"MouseMoveRelative"})", "missing field `data` at line 1 column 28"},

      // Payloads.
      {R"({"type":"SkipPoint","data":0})",
       "invalid type: integer `0`, expected unit variant ActionInner::SkipPoint at line 1 column 28"},
      {R"({"data":0,"type":"SkipPoint"})",
       "invalid type: integer `0`, expected unit variant ActionInner::SkipPoint at line 1 column 29"},
      {R"({"type":"SkipPoint","data":{}})",
       "invalid type: map, expected unit variant ActionInner::SkipPoint at line 1 column 29"},
      {R"({"type":"SkipPoint","data":[1]})",
       "invalid type: sequence, expected unit variant ActionInner::SkipPoint at line 1 column 28"},
      {R"({"type":"Delay","data":10.0})",
       "invalid type: floating point `10.0`, expected u64 at line 1 column 27"},
      {R"({"type":"Delay","data":1e3})",
       "invalid type: floating point `1000.0`, expected u64 at line 1 column 26"},
      {R"({"type":"Delay","data":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 25"},
      {R"({"type":"Delay","data":-0})",
       "invalid type: floating point `-0.0`, expected u64 at line 1 column 25"},
      {R"({"type":"Delay","data":1e-400})",
       "invalid type: floating point `0.0`, expected u64 at line 1 column 29"},
      {R"({"type":"Delay","data":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e+19`, expected u64 at line 1 column 43"},
      {R"({"type":"Delay","data":"5"})", "invalid type: string \"5\", expected u64 at line 1 column 26"},
      {R"({"type":"Delay","data":null})", "invalid type: null, expected u64 at line 1 column 27"},
      {R"({"type":"Delay","data":true})", "invalid type: boolean `true`, expected u64 at line 1 column 27"},
      {R"({"type":"Delay","data":[1]})", "invalid type: sequence, expected u64 at line 1 column 23"},
      {R"({"type":"Delay","data":{}})", "invalid type: map, expected u64 at line 1 column 23"},
      {R"({"data":-1,"type":"Delay"})", "invalid value: integer `-1`, expected u64 at line 1 column 26"},
      {R"({"data":-1,"type":"Delay","x":1})",
       "invalid value: integer `-1`, expected u64 at line 1 column 25"},
      {R"({"type":"KeyDown","data":5})", "invalid type: integer `5`, expected a string at line 1 column 26"},
      {R"({"type":"Delay","data":"a\"b\\c\nd\u0001é"})",
       "invalid type: string \"a\\\"b\\\\c\\nd\\u{1}é\", expected u64 at line 1 column 43"},
      {R"({"type":"MouseMoveRelative","data":[5,-3,0]})",
       "invalid type: sequence, expected struct variant ActionInner::MouseMoveRelative at line 1 column 36"},
      {R"({"type":"MouseMoveRelative","data":{"x":5,"duration":0}})",
       "missing field `y` at line 1 column 55"},
      {R"({"type":"MouseMoveRelative","data":{"y":5}})", "missing field `x` at line 1 column 42"},
      {R"({"type":"MouseMoveRelative","data":{"x":1,"y":2}})",
       "missing field `duration` at line 1 column 48"},
      {R"({"type":"MouseMoveRelative","data":{"x":"12","y":0,"duration":0}})",
       "invalid type: string \"12\", expected f64 at line 1 column 44"},
      {R"({"type":"MouseMoveRelative","data":{"x":null,"y":0,"duration":0}})",
       "invalid type: null, expected f64 at line 1 column 44"},
      {R"({"type":"MouseMoveRelative","data":{"x":0,"y":0,"duration":1.5}})",
       "invalid type: floating point `1.5`, expected u64 at line 1 column 62"},
      {R"({"type":"MouseMoveAbsolute","data":5})",
       "invalid type: integer `5`, expected struct variant ActionInner::MouseMoveAbsolute at line 1 column "
       "36"},
      {R"({"data":{"x":1},"type":"MouseMoveAbsolute"})", "missing field `y` at line 1 column 43"},

      // Members given twice, which only text can hold (a parsed object keeps the last value).
      {R"({"type":"Delay","data":1,"data":2})", "duplicate field `data` at line 1 column 31",
       R"({"type":"Delay","data":2})"},
      {R"({"type":"Delay","type":"Delay","data":1})", "duplicate field `type` at line 1 column 22",
       R"({"type":"Delay","data":1})"},
      {R"({"data":1,"data":2,"type":"Delay"})", "duplicate field `data` at line 1 column 16",
       R"({"type":"Delay","data":2})"},
      {R"({"type":"MouseMoveRelative","data":{"x":1,"x":2,"y":0,"duration":0}})",
       "duplicate field `x` at line 1 column 45",
       R"({"type":"MouseMoveRelative","data":{"x":2.0,"y":0.0,"duration":0}})"},
      {R"({"type":"Delay","data" :1,"data" :2})", "duplicate field `data` at line 1 column 33",
       R"({"type":"Delay","data":2})"},

      // Malformed text and positions.
      {R"({"type":"Delay","data":10} x)", "trailing characters at line 1 column 28", kTextOnly},
      {"{\"type\":\"Delay\",\"data\":10}  \n\t", R"({"type":"Delay","data":10})"},
      {R"({"type":"Delay","data":01})", "invalid number at line 1 column 25", kTextOnly},
      {R"({"type":"Delay","data":1e400})", "number out of range at line 1 column 28", kTextOnly},
      {R"({"type":"Delay","x":1e400,"data":1})", "number out of range at line 1 column 25", kTextOnly},
      {R"({"type" "Delay"})", "expected `:` at line 1 column 9", kTextOnly},
      {R"({type:1})", "key must be a string at line 1 column 2", kTextOnly},
      {R"({"type":"Delay")", "EOF while parsing an object at line 1 column 15", kTextOnly},
      {R"(["Delay",10,])", "trailing comma at line 1 column 13", kTextOnly},
      {"", "EOF while parsing a value at line 1 column 0", kTextOnly},
      {"\xEF\xBB\xBF{\"type\":\"SkipPoint\"}", "expected value at line 1 column 1", kTextOnly},
      // Member and kind names read like any string: escapes decoded, malformed bytes refused.
      {R"({"t\u0079pe":"Del\u0061y","d\u0061ta":10})", R"({"type":"Delay","data":10})"},
      {"{\"ty\xFFpe\":\"Delay\",\"data\":10}", "invalid unicode code point at line 1 column 8", kTextOnly},
      {"{\"type\":\"Del\xFFy\",\"data\":10}", "invalid unicode code point at line 1 column 15", kTextOnly},
      {"{\"type\":\"Delay\",\n \"data\":\n[1]}", "invalid type: sequence, expected u64 at line 3 column 0"},
      {"{\"type\":\"Comment\",\"data\":\"\xC3\xA9\xC3\xA9\",\"type\":1}",
       "duplicate field `type` at line 1 column 38", kTextOnly},
      // A syntax fault after a refusal is never reached: the first fault in reading order wins.
      {R"({"type":"KeyUp","data":5, garbage)",
       "invalid type: integer `5`, expected a string at line 1 column 24", kTextOnly},
  };
}

// check_rows is handed this to turn each accepted ActionInner back into text, which the row's
// canonical form must equal.
std::string encode_inner(const ActionInner& a) {
  return encode_action_inner(a);
}
// The same for the engine's MacroAction, whose payload encoding ActionEncoding shows to match the
// stored form's.
std::string encode_engine(const MacroAction& a) {
  return encode_macro_action(a);
}

// parse_action_inner reads text and reports positions; decode_action_inner reads an already parsed
// JSON value; both are held to every row.
TEST(ActionInnerDecoding, BothPathsFollowTheTable) {
  testing::check_rows(action_rows(), parse_action_inner, decode_action_inner, encode_inner);
}

// Rewrites only the two phrases that name the type, so "expected unit variant
// ActionInner::SkipPoint" becomes "expected unit variant Action::SkipPoint", while "expected
// variant identifier" and struct names such as MouseMoveRelativeData stay as they are.
TEST(MacroActionDecoding, SameRulesNamedAction) {
  std::vector<Row> rows = action_rows();
  for (Row& row : rows) {
    for (std::string_view from : {"enum ActionInner", "variant ActionInner::"}) {
      std::string to(from);
      // 11 is the length of "ActionInner", so "enum ActionInner" becomes "enum Action" and
      // "variant ActionInner::" becomes "variant Action::".
      to.replace(to.find("ActionInner"), 11, "Action");
      // Searches again from the start after each replacement; the loop ends because the replaced
      // text no longer contains the phrase.
      for (auto at = row.text.find(from); at != std::string::npos; at = row.text.find(from)) {
        row.text.replace(at, from.size(), to);
      }
    }
  }
  // The rewritten rows are held to the engine's own parser, decoder and encoder.
  testing::check_rows(rows, parse_macro_action, decode_macro_action, encode_engine);
}

// The enclosing object counts as the first level.
TEST(ActionDecoding, NestingBeyondTheLimitIsRefusedNotFollowed) {
  // Thirty-seven characters precede the first '[', so column 164 falls on the 127th bracket, well
  // before the 200th.
  std::string deep =
      R"({"type":"Comment","data":"x","extra":)" + std::string(200, '[') + std::string(200, ']') + "}";
  auto r = parse_action_inner(deep);
  ASSERT_FALSE(r);
  // With the enclosing object as level one, the refused bracket is the one that opens level 128.
  EXPECT_EQ(r.error(), "recursion limit exceeded at line 1 column 164");
}

TEST(ActionKinds, MatchExactlyAndInOrder) {
  const char* names[] = {
      "Delay",      "KeyDown",          "KeyUp",     "KeyPress",     "MouseMoveRelative", "MouseMoveAbsolute",
      "MouseClick", "MouseDoubleClick", "MouseHold", "MouseRelease", "MouseScroll",       "Comment",
      "SkipPoint"};
  // Index i must equal the kind's enum value, and the name must come back unchanged from
  // action_kind_name.
  for (int i = 0; i < 13; ++i) {
    auto kind = match_action_kind(names[i]);
    ASSERT_TRUE(kind) << names[i];
    EXPECT_EQ(static_cast<int>(*kind), i);
    EXPECT_EQ(action_kind_name(*kind), names[i]);
  }
  // Matching is exact: a change of case, a trailing space, an empty name or an added underscore is
  // each refused with the full list of kinds.
  for (const char* wrong : {"delay", "Delay ", "", "Skip_Point"}) {
    auto kind = match_action_kind(wrong);
    ASSERT_FALSE(kind) << wrong;
    EXPECT_EQ(kind.error(), "unknown variant `" + std::string(wrong) + "`" + kUnknownTail);
  }
}

TEST(ActionEncoding, WritesEveryKindExactly) {
  struct Case {
    ActionPayload payload;
    const char* json;
  };
  const Case cases[] = {
      {Delay{250}, R"({"type":"Delay","data":250})"},
      {KeyDown{"ctrl"}, R"({"type":"KeyDown","data":"ctrl"})"},
      {KeyUp{"a"}, R"({"type":"KeyUp","data":"a"})"},
      {KeyPress{"\"\\\n\x1f"}, R"({"type":"KeyPress","data":"\"\\\n\u001f"})"},
      {MouseMoveRelative{5, -3, 0}, R"({"type":"MouseMoveRelative","data":{"x":5.0,"y":-3.0,"duration":0}})"},
      {MouseMoveAbsolute{100.5, 1.5e-7, 10},
       R"({"type":"MouseMoveAbsolute","data":{"x":100.5,"y":1.5e-7,"duration":10}})"},
      {MouseMoveAbsolute{NAN, -0.0, 1},
       R"({"type":"MouseMoveAbsolute","data":{"x":null,"y":-0.0,"duration":1}})"},
      {MouseClick{"left"}, R"({"type":"MouseClick","data":"left"})"},
      {MouseDoubleClick{"right"}, R"({"type":"MouseDoubleClick","data":"right"})"},
      {MouseHold{"middle"}, R"({"type":"MouseHold","data":"middle"})"},
      {MouseRelease{""}, R"({"type":"MouseRelease","data":""})"},
      {MouseScroll{"Down"}, R"({"type":"MouseScroll","data":"Down"})"},
      {Comment{"é/"}, R"({"type":"Comment","data":"é/"})"},
      {SkipPoint{}, R"({"type":"SkipPoint"})"},
  };
  for (const Case& c : cases) {
    // Both encoders must give exactly the same text for every payload.
    EXPECT_EQ(encode_action_inner({c.payload}), c.json);
    EXPECT_EQ(encode_macro_action({c.payload}), c.json);
  }
  // The list form puts _id first, ahead of type and data.
  EXPECT_EQ(encode_action({"a1", {SkipPoint{}}}), R"({"_id":"a1","type":"SkipPoint"})");
  // Floats inside an action with an _id are written just as they are without one.
  EXPECT_EQ(encode_action({"a1", {MouseMoveAbsolute{100.5, 20.25, 10}}}),
            R"({"_id":"a1","type":"MouseMoveAbsolute","data":{"x":100.5,"y":20.25,"duration":10}})");
}

TEST(ActionEncoding, NonFiniteMoveCannotBeReadBack) {
  // Infinity, like NaN, is written as null, which the reader refuses as an f64; column 44 is the
  // last letter of that null.
  std::string text = encode_action_inner({MouseMoveRelative{INFINITY, 0, 0}});
  auto r = parse_action_inner(text);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "invalid type: null, expected f64 at line 1 column 44");
}

// Seeded random actions come back equal through both paths (float layout and escaping included).
TEST(ActionEncoding, RoundTripsThroughBothPaths) {
  // A fixed seed makes every run draw the same 3000 payloads, so a failure repeats.
  std::mt19937_64 rng(7);
  auto text = [&] {
    // Pieces that must be escaped, control bytes and multi-byte sequences, so escaping and byte
    // handling are both exercised.
    static constexpr const char* kPieces[] = {
        "a", "Z", "\"", "\\", "\n", "\x01", "\x7f", "\xC3\xA9", "\xF0\x9F\x98\x80"};
    std::string s;
    // rng() % 6 allows zero to five pieces, so empty strings are drawn too.
    for (int i = rng() % 6; i > 0; --i) s += kPieces[rng() % 9];
    return s;
  };
  auto number = [&] {
    // Any 64-bit pattern read as a double, so subnormals, huge exponents and long digit strings
    // appear; a non-finite one would encode as null and fail to read back, so it becomes -0.0.
    double d = std::bit_cast<double>(rng());
    return std::isfinite(d) ? d : -0.0;
  };
  for (int i = 0; i < 3000; ++i) {
    ActionPayload p;
    // Residues 0 to 11 pick the kinds in enum order, and 12 falls to SkipPoint.
    switch (rng() % 13) {
      case 0:
        p = Delay{rng()};
        break;
      case 1:
        p = KeyDown{text()};
        break;
      case 2:
        p = KeyUp{text()};
        break;
      case 3:
        p = KeyPress{text()};
        break;
      case 4:
        // Relative moves draw both coordinates from the whole finite double range and any 64-bit
        // duration.
        p = MouseMoveRelative{number(), number(), rng()};
        break;
      case 5:
        // Here y is a whole number below 2000 and the duration is below 1000.
        p = MouseMoveAbsolute{number(), static_cast<double>(rng() % 2000), rng() % 1000};
        break;
      case 6:
        p = MouseClick{text()};
        break;
      case 7:
        p = MouseDoubleClick{text()};
        break;
      case 8:
        p = MouseHold{text()};
        break;
      case 9:
        p = MouseRelease{text()};
        break;
      case 10:
        p = MouseScroll{text()};
        break;
      case 11:
        p = Comment{text()};
        break;
      default:
        p = SkipPoint{};
        break;
    }
    std::string json = encode_action_inner({p});
    auto from_text = parse_action_inner(json);
    ASSERT_TRUE(from_text) << json << ": " << from_text.error();
    // Payloads are compared, so each printed float must read back to an equal value.
    EXPECT_TRUE(from_text->payload == p) << json;
    // The value path crosses types: text written by the ActionInner encoder is parsed to a value
    // and decoded as a MacroAction, which must hold the same payload.
    auto value = json::parse_value(json);
    ASSERT_TRUE(value);
    auto from_value = decode_macro_action(*value);
    ASSERT_TRUE(from_value) << json;
    EXPECT_TRUE(from_value->payload == p) << json;
  }
}

TEST(ActionList, ValuePathRules) {
  // Script lists are decoded from values only, so refusals carry no position; each element needs
  // _id, a missing _id is reported even when the kind is unknown, unknown members are dropped, and
  // one bad element, here the second, fails the whole list.
  std::vector<std::pair<std::string, std::string>> rows = {
      {R"([{"_id":"a","data":1,"type":"Delay","x":0},{"type":"SkipPoint","_id":"b"}])",
       R"([{"_id":"a","type":"Delay","data":1},{"_id":"b","type":"SkipPoint"}])"},
      {"[]", "[]"},
      {R"([{"type":"Delay","data":1}])", "missing field `_id`"},
      {R"([{"type":"Foo"}])", "missing field `_id`"},
      {R"([{"_id":5,"type":"Delay","data":1}])", "invalid type: integer `5`, expected a string"},
      {R"([{"_id":"a"}])", "missing field `type`"},
      {R"([{"_id":"a","type":{"KeyUp":1},"data":"x"}])", "invalid type: integer `1`, expected unit"},
      {R"([{"_id":"a","type":"Delay","data":1},{"_id":"b","type":"Delay","data":-1}])",
       "invalid value: integer `-1`, expected u64"},
      {"[5]", "invalid type: integer `5`, expected struct Action"},
      {R"([["Delay",1]])", "invalid type: sequence, expected struct Action"},
      {"{}", "invalid type: map, expected a sequence"},
  };
  testing::check_value_rows(rows, decode_script_actions, [](const std::vector<Action>& actions) {
    std::string out = "[";
    // out.size() > 1 means something already follows the opening bracket, so a comma goes before
    // every element but the first.
    for (const Action& a : actions) out += (out.size() > 1 ? "," : "") + encode_action(a);
    return out + "]";
  });
}

TEST(MoveData, StandAlonePayloadsReadFromObjectOrArray) {
  // A success is re-encoded as a MouseMoveRelative action so one string compares either outcome.
  auto relative = [](std::string_view text) {
    auto r = parse_mouse_move_relative_data(text);
    return r ? encode_action_inner({MouseMoveRelative{r->x, r->y, r->duration}}) : r.error();
  };
  // The payload reads from an object in any member order or from a three-element array; in
  // "[1,2,3,4]" the refusal lands at column 8, on the fourth element.
  const std::pair<std::string, std::string> rows[] = {
      {R"({"x":1,"y":2.5,"duration":3})",
       R"({"type":"MouseMoveRelative","data":{"x":1.0,"y":2.5,"duration":3}})"},
      {"[1,-2,3]", R"({"type":"MouseMoveRelative","data":{"x":1.0,"y":-2.0,"duration":3}})"},
      {"[1,2]", "invalid length 2, expected struct MouseMoveRelativeData with 3 elements at line 1 column 5"},
      {"[1,2,3,4]", "trailing characters at line 1 column 8"},
      {R"({"x":1,"x" :2,"y":1,"duration":1})", "duplicate field `x` at line 1 column 11"},
      {R"({"x":1,"y":1})", "missing field `duration` at line 1 column 13"},
      {"true", "invalid type: boolean `true`, expected struct MouseMoveRelativeData at line 1 column 4"},
  };
  for (const auto& [input, expected] : rows) EXPECT_EQ(relative(input), expected) << input;
  // The absolute payload keeps the same array rule: one element where three are needed is refused
  // at the closing bracket, column 3.
  auto absolute = parse_mouse_move_absolute_data("[1]");
  ASSERT_FALSE(absolute);
  EXPECT_EQ(absolute.error(),
            "invalid length 1, expected struct MouseMoveAbsoluteData with 3 elements at line 1 column 3");
  // Members given out of order still land by name: x is -1, y is 4, duration is 0.
  EXPECT_EQ(*parse_mouse_move_absolute_data(R"({"duration":0,"y":4,"x":-1})"),
            (MouseMoveAbsoluteData{-1, 4, 0}));
}

}  // namespace
}  // namespace keltrin::records
