#include "logging/filter.h"

#include <gtest/gtest.h>

namespace keltrin::logging {
namespace {

constexpr const char* kBadLevelReason =
    "error parsing level filter: expected one of \"off\", \"error\", \"warn\", \"info\", \"debug\", "
    "\"trace\", or a number 0-5";

struct Check {
  const char* target;
  Level level;
  bool enabled;
};

struct FilterCase {
  const char* text;
  std::vector<std::string> warnings;
  std::vector<Check> checks;
};

const char* const kConnection = "keltrin_lib::database::connection";

TEST(Filter, DecidesPerTargetAndLevel) {
  const std::string bad_level = std::string("ignoring `foo=loud`: ") + kBadLevelReason;
  const std::vector<FilterCase> cases = {
      // No directive: ERROR for every target, without a message.
      {"",
       {},
       {{"Keltrin", Level::Error, true},
        {"keltrin_lib", Level::Warn, false},
        {"sqlite", Level::Error, true}}},
      {",,,", {}, {{"Keltrin", Level::Error, true}, {"keltrin_lib", Level::Warn, false}}},
      {" , ,", {}, {{"keltrin_lib", Level::Error, true}, {"keltrin_lib", Level::Warn, false}}},
      {"info",
       {},
       {{"Keltrin", Level::Info, true},
        {"keltrin_lib", Level::Info, true},
        {"keltrin_lib", Level::Debug, false}}},
      // Targets no directive matches are silent, even at ERROR.
      {"keltrin_lib=debug",
       {},
       {{"keltrin_lib", Level::Debug, true},
        {"keltrin_lib::repository", Level::Debug, true},
        {"keltrin_lib", Level::Trace, false},
        {"Keltrin", Level::Error, false},
        {"sqlite", Level::Error, false}}},
      // The most specific match decides, without falling through to the less specific one.
      {"debug,keltrin_lib::database=warn",
       {},
       {{kConnection, Level::Debug, false},
        {kConnection, Level::Warn, true},
        {"keltrin_lib::database::migrations", Level::Info, false},
        {"keltrin_lib::macro_engine", Level::Debug, true},
        {"Keltrin", Level::Debug, true}}},
      {"keltrin_lib=info,warn",
       {},
       {{"keltrin_lib", Level::Info, true}, {"Keltrin", Level::Info, false}, {"Keltrin", Level::Warn, true}}},
      {"keltrin_lib::macro_engine=off,keltrin_lib=debug",
       {},
       {{"keltrin_lib::macro_engine", Level::Error, false},
        {"keltrin_lib::hook_capture", Level::Debug, true}}},
      // For the same target the later directive wins.
      {"keltrin_lib=warn,keltrin_lib=debug", {}, {{"keltrin_lib", Level::Debug, true}}},
      {"keltrin_lib=debug,keltrin_lib=warn", {}, {{"keltrin_lib", Level::Debug, false}}},
      // Numbers and any letter case.
      {"3", {}, {{"Keltrin", Level::Info, true}, {"Keltrin", Level::Debug, false}}},
      {"0", {}, {{"Keltrin", Level::Error, false}}},
      {"OFF", {}, {{"Keltrin", Level::Error, false}}},
      {"DeBuG", {}, {{"x", Level::Debug, true}, {"x", Level::Trace, false}}},
      {"Keltrin=error",
       {},
       {{"Keltrin", Level::Error, true},
        {"Keltrin", Level::Warn, false},
        {"keltrin_lib", Level::Error, false}}},
      // Plain, case-sensitive prefixes, not split on "::".
      {"keltrin=debug", {}, {{"keltrin_lib", Level::Debug, true}, {"Keltrin", Level::Error, false}}},
      // A target alone allows every level; an unknown word is a target, not an error.
      {"keltrin_lib", {}, {{"keltrin_lib", Level::Trace, true}, {"Keltrin", Level::Error, false}}},
      {"loud", {}, {{"loud", Level::Trace, true}, {"Keltrin", Level::Error, false}}},
      // A bad piece is reported and skipped; with nothing left the default applies.
      {"foo=loud", {bad_level}, {{"foo", Level::Error, true}, {"foo", Level::Warn, false}}},
      {"foo=loud,info", {bad_level}, {{"foo", Level::Info, true}}},
      {"x=6", {std::string("ignoring `x=6`: ") + kBadLevelReason}, {{"x", Level::Error, true}}},
      {"=debug", {"ignoring `=debug`: invalid filter directive: empty target"}, {{"x", Level::Debug, false}}},
      {"keltrin_lib[get_script]=debug",
       {"ignoring `keltrin_lib[get_script]=debug`: invalid field filter: span and field selectors are not "
        "supported"},
       {{"keltrin_lib", Level::Debug, false}}},
      // The piece is echoed with its control characters made visible: a line feed would forge a
      // second line on standard error, an ESC or a C1 control would reach the terminal.
      {"a\nb=loud,info",
       {std::string("ignoring `a\\x0ab=loud`: ") + kBadLevelReason},
       {{"a\nb", Level::Info, true}, {"a\nb", Level::Debug, false}}},
      {"x\r=loud", {std::string("ignoring `x\\x0d=loud`: ") + kBadLevelReason}, {{"x", Level::Warn, false}}},
      {"\x1b[2J=debug",
       {"ignoring `\\x1b[2J=debug`: invalid field filter: span and field selectors are not supported"},
       {{"x", Level::Debug, false}}},
      {"\xc2\x9b"
       "2J=loud",
       {std::string("ignoring `\\u{9b}2J=loud`: ") + kBadLevelReason},
       {}},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(std::string("filter: '") + c.text + "'");
    std::vector<std::string> warnings;
    Filter filter = Filter::parse(c.text, &warnings);
    EXPECT_EQ(warnings, c.warnings);
    for (const Check& check : c.checks) {
      EXPECT_EQ(filter.enabled(check.level, check.target), check.enabled)
          << check.target << " at level " << static_cast<int>(check.level);
    }
  }
}

TEST(Filter, MaxLevelIsTheMostVerboseAnyDirectiveAllows) {
  const std::pair<const char*, Level> cases[] = {
      {"", Level::Error},
      {"off", Level::Off},
      {"keltrin_lib=debug,warn", Level::Debug},
      {"keltrin_lib", Level::Trace},
  };
  for (const auto& [text, level] : cases) EXPECT_EQ(Filter::parse(text).max_level(), level) << text;
}

}  // namespace
}  // namespace keltrin::logging
