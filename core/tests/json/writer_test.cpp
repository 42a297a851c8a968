// The compact writer's float layout and escapes, the display texts of refusals, and a seeded round trip.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "json/reader.h"
#include "json/writer.h"

namespace keltrin::json {
namespace {

TEST(Writer, LaysOutFloatsShortestWithFixedRange) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {5, "5.0"},
      {-3, "-3.0"},
      {100.5, "100.5"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1e15, "1000000000000000.0"},
      {123456789012345680.0, "1.2345678901234568e+17"},
      {1e16, "1e+16"},
      {1e-5, "0.00001"},
      {1.25e-5, "0.0000125"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {0.1 + 0.2, "0.30000000000000004"},
      {18446744073709551616.0, "1.8446744073709552e+19"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_f64(c.value), c.text) << c.text;
}

TEST(Writer, WritesNonFiniteFloatsAsNull) {
  for (double v : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    std::string out;
    write_f64(out, v);
    EXPECT_EQ(out, "null");
  }
}

TEST(Writer, EscapesOnlyQuotesBackslashesAndControlBytes) {
  std::string out;
  write_string(out, std::string("q\"b\\n\nr\rt\tb\bf\f\x01\x1f\x7f/\xC3\xA9\xE2\x80\xA8", 23));
  EXPECT_EQ(out, "\"q\\\"b\\\\n\\nr\\rt\\tb\\bf\\f\\u0001\\u001f\x7f/\xC3\xA9\xE2\x80\xA8\"");
  std::string nul;
  write_string(nul, std::string_view("\0", 1));
  EXPECT_EQ(nul, "\"\\u0000\"");
}

TEST(Writer, WritesObjectsInNameOrder) {
  auto v = parse_value(R"({"b":1,"a":[true,null],"B":{"y":-5,"x":18446744073709551615}})");
  ASSERT_TRUE(v);
  EXPECT_EQ(to_json(*v), R"({"B":{"x":18446744073709551615,"y":-5},"a":[true,null],"b":1})");
}

TEST(Describe, NamesValuesAsRefusalsDo) {
  struct Case {
    Value value;
    const char* text;
  };
  const Case cases[] = {
      {Value(), "null"},
      {Value(true), "boolean `true`"},
      {Value(std::uint64_t{5}), "integer `5`"},
      {Value(std::int64_t{-5}), "integer `-5`"},
      {Value(1000.0), "floating point `1000.0`"},
      {Value(-0.0), "floating point `-0.0`"},
      {Value("a\"b\\c\nd\x01\xC3\xA9'\x7f\r\t"), "string \"a\\\"b\\\\c\\nd\\u{1}\xC3\xA9'\\u{7f}\\r\\t\""},
      {Value(std::string("\0\x1b\xC2\xA0\xC2\xAD", 6)), "string \"\\0\\u{1b}\\u{a0}\\u{ad}\""},
      {Value(Array{}), "sequence"},
      {Value(Object{}), "map"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(c.value), c.text);
}

// Random documents survive writing and reading back unchanged: catches float layout and escape faults.
Value random_value(std::mt19937_64& rng, int depth) {
  std::uniform_int_distribution<int> pick(0, depth > 3 ? 5 : 7);
  switch (pick(rng)) {
    case 0:
      return Value();
    case 1:
      return Value(rng() % 2 == 0);
    case 2:
      return Value(static_cast<std::uint64_t>(rng()));
    case 3:
      return Value(static_cast<std::int64_t>(rng() | (std::uint64_t{1} << 63)));
    case 4: {
      double d = std::bit_cast<double>(rng());
      return Value(std::isfinite(d) ? d : 0.5);
    }
    case 5: {
      std::string s;
      for (int i = rng() % 8; i > 0; --i) {
        static constexpr const char* kPieces[] = {
            "a", "\"", "\\", "\n", "\x01", "\x7f", "\xC3\xA9", "\xF0\x9F\x98\x80", "/"};
        s += kPieces[rng() % 9];
      }
      return Value(std::move(s));
    }
    case 6: {
      Array a;
      for (int i = rng() % 4; i > 0; --i) a.push_back(random_value(rng, depth + 1));
      return Value(std::move(a));
    }
    default: {
      Object o;
      for (int i = rng() % 4; i > 0; --i)
        o.emplace(std::to_string(rng() % 100), random_value(rng, depth + 1));
      return Value(std::move(o));
    }
  }
}

TEST(Writer, RoundTripsThroughTheReader) {
  std::mt19937_64 rng(20261216);
  for (int i = 0; i < 2000; ++i) {
    Value v = random_value(rng, 0);
    std::string text = to_json(v);
    auto back = parse_value(text);
    ASSERT_TRUE(back) << text << ": " << back.error();
    EXPECT_EQ(to_json(*back), text);
    EXPECT_TRUE(*back == v) << text;
  }
}

}  // namespace
}  // namespace keltrin::json
