// Runs one JSON input through both decoding paths of a record and reports each outcome as text: the
// compact re-encoding on success, the refusal otherwise. Tables state the text path's outcome; the
// value path is expected to give the same without the position, unless a row says otherwise.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <string_view>

#include "json/reader.h"

namespace keltrin::records::testing {

// Marks a row whose value-path outcome is the text path's without " at line L column C".
inline constexpr std::string_view kSame = "<same>";
// Marks a row the value path cannot see (malformed text, or a member given twice).
inline constexpr std::string_view kTextOnly = "<text only>";

struct Row {
  std::string input;
  std::string text;
  std::string_view value = kSame;
};

inline std::string without_position(const std::string& message) {
  static const std::regex kPosition(" at line [0-9]+ column [0-9]+$");
  return std::regex_replace(message, kPosition, "");
}

template <class R, class Encode>
std::string outcome(const R& result, Encode encode) {
  return result ? encode(*result) : result.error();
}

// Checks every row on the text path (parse) and, where it applies, on the value path (decode).
template <class Parse, class Decode, class Encode>
void check_rows(const std::vector<Row>& rows, Parse parse, Decode decode, Encode encode) {
  for (const Row& row : rows) {
    EXPECT_EQ(outcome(parse(row.input), encode), row.text) << "text path: " << row.input;
    if (row.value == kTextOnly) continue;
    auto parsed = json::parse_value(row.input);
    ASSERT_TRUE(parsed) << row.input << ": " << parsed.error();
    std::string expected = row.value == kSame ? without_position(row.text) : std::string(row.value);
    EXPECT_EQ(outcome(decode(*parsed), encode), expected) << "value path: " << row.input;
  }
}

// For value-path-only records: each row's input parsed, decoded and compared.
template <class Decode, class Encode>
void check_value_rows(const std::vector<std::pair<std::string, std::string>>& rows, Decode decode,
                      Encode encode) {
  for (const auto& [input, expected] : rows) {
    auto parsed = json::parse_value(input);
    ASSERT_TRUE(parsed) << input << ": " << parsed.error();
    EXPECT_EQ(outcome(decode(*parsed), encode), expected) << input;
  }
}

}  // namespace keltrin::records::testing
