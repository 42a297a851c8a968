// The DOM front end and the cursor's syntax refusals, with their exact texts and positions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "json/reader.h"
#include "json/writer.h"

namespace keltrin::json {
namespace {

// What parse_value makes of a text: the compact re-encoding, or the refusal.
std::string outcome(std::string_view text) {
  auto v = parse_value(text);
  return v ? to_json(*v) : v.error();
}

struct Case {
  std::string input;
  std::string expected;
};

TEST(ParseValue, AcceptsAndRewritesCompactly) {
  const Case cases[] = {
      {" {\"b\" : [1, -2, 1.5e0] ,\n\"a\":null}\t", "{\"a\":null,\"b\":[1,-2,1.5]}"},
      {"{\"k\":1,\"k\":2}", "{\"k\":2}"},  // the last of a repeated member wins
      {"\"\\u00e9\\ud83d\\ude00\\/\\b\\f\"", "\"é😀/\\b\\f\""},
      {"[true,false,\"\"]", "[true,false,\"\"]"},
      {"1e-400", "0.0"},
      {"-1e-400", "-0.0"},
      {"0.30000000000000004", "0.30000000000000004"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.input), c.expected) << c.input;
}

TEST(ParseValue, ClassifiesNumberLiterals) {
  struct NumberCase {
    std::string input;
    Kind kind;
  };
  const NumberCase cases[] = {
      {"0", Kind::Unsigned},
      {"18446744073709551615", Kind::Unsigned},
      {"18446744073709551616", Kind::Float},
      {"-1", Kind::Signed},
      {"-9223372036854775808", Kind::Signed},
      {"-9223372036854775809", Kind::Float},
      {"-0", Kind::Float},
      {"1.0", Kind::Float},
      {"1e2", Kind::Float},
  };
  for (const NumberCase& c : cases) {
    auto v = parse_value(c.input);
    ASSERT_TRUE(v) << c.input << ": " << v.error();
    EXPECT_EQ(v->kind(), c.kind) << c.input;
  }
  EXPECT_TRUE(std::signbit(parse_value("-0")->as_float()));
  EXPECT_EQ(parse_value("-9223372036854775808")->as_signed(), INT64_MIN);
}

TEST(ParseValue, RefusesMalformedTextWithPosition) {
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"01", "invalid number at line 1 column 2"},
      {"+1", "expected value at line 1 column 1"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"-x", "invalid number at line 1 column 2"},
      {"[1e400]", "number out of range at line 1 column 6"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{a:1}", "key must be a string at line 1 column 2"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\\x\"", "invalid escape at line 1 column 4"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 7"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\ud800x\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xC3\"", "invalid unicode code point at line 1 column 3"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"[\n\n  x]", "expected value at line 3 column 3"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.input), c.expected) << c.input;
}

TEST(ParseValue, LimitsNestingWithoutExhaustingTheStack) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse_value(nested(127)));
  EXPECT_EQ(outcome(nested(128)), "recursion limit exceeded at line 1 column 128");
  // A closed array or object gives its level back: siblings do not add up, and the deepest one
  // after them may still reach the limit.
  std::string siblings = "[";
  for (int i = 0; i < 200; ++i) siblings += "[],{\"a\":[]},";
  EXPECT_TRUE(parse_value(siblings + nested(126) + "]"));
  EXPECT_EQ(outcome(siblings + nested(127) + "]"), "recursion limit exceeded at line 1 column 2528");
  EXPECT_EQ(outcome(std::string(1'000'000, '[')), "recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(outcome(std::string(200, '{')), "key must be a string at line 1 column 2");
  std::string objects;
  for (int i = 0; i < 200; ++i) objects += "{\"a\":";
  EXPECT_EQ(outcome(objects), "recursion limit exceeded at line 1 column 636");
}

TEST(Cursor, PositionCountsBytesAndLineFeeds) {
  Cursor c("ab\n\xC3\xA9x\r\ny");
  struct At {
    std::size_t index, line, column;
  };
  const At cases[] = {{0, 1, 0}, {2, 1, 2}, {3, 2, 0}, {6, 2, 3}, {8, 3, 0}, {9, 3, 1}, {99, 3, 1}};
  for (const At& a : cases) {
    Position p = c.position(a.index);
    EXPECT_EQ(p.line, a.line) << a.index;
    EXPECT_EQ(p.column, a.column) << a.index;
  }
}

}  // namespace
}  // namespace keltrin::json
