#include "util/unicode.h"

#include <gtest/gtest.h>

#include <string>

namespace keltrin::util {
namespace {

// The one decoder: every form the standard calls ill-formed is refused, and the UTF-16 conversion
// turns each byte that does not begin a well-formed sequence into U+FFFD.
TEST(Utf8, DecodesWellFormedSequencesOnly) {
  const struct {
    const char* what;
    std::string in;
    std::size_t length;  // of the sequence at the start, 0 for refused
    char32_t code_point;
    std::u16string utf16;
  } cases[] = {
      {"ascii", "A", 1, U'A', u"A"},
      {"two bytes", "\xC3\xA9", 2, 0xE9, u"\u00E9"},
      {"three bytes", "\xE2\x82\xAC", 3, 0x20AC, u"\u20AC"},
      {"four bytes", "\xF0\x9F\x98\x80", 4, 0x1F600, u"\U0001F600"},
      {"last code point", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF, u"\U0010FFFF"},
      {"overlong two", "\xC0\x80", 0, 0, u"\uFFFD\uFFFD"},
      {"overlong three", "\xE0\x80\xAF", 0, 0, u"\uFFFD\uFFFD\uFFFD"},
      {"overlong four", "\xF0\x80\x80\x80", 0, 0, u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 0, 0, u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"lead past F4", "\xF5\x80\x80\x80", 0, 0, u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"surrogate", "\xED\xA0\x80", 0, 0, u"\uFFFD\uFFFD\uFFFD"},
      {"cut off", "\xE2\x82", 0, 0, u"\uFFFD\uFFFD"},
      {"lone continuation", "\x80z", 0, 0, u"\uFFFDz"},
      {"continuation missing", "\xC3(", 0, 0, u"\uFFFD("},
  };
  for (const auto& c : cases) {
    char32_t cp = 0;
    EXPECT_EQ(decode_utf8(c.in, 0, cp), c.length) << c.what;
    if (c.length != 0) {
      EXPECT_EQ(cp, c.code_point) << c.what;
    }
    EXPECT_EQ(utf8_to_utf16(c.in), c.utf16) << c.what;
  }
}

TEST(UnicodeWhiteSpace, HoldsExactlyTheWhiteSpaceProperty) {
  const char32_t white[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,  0x1680,
                            0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t cp : white) EXPECT_TRUE(is_white_space(cp)) << std::hex << static_cast<unsigned>(cp);
  // Look-alikes that are not white space: zero-width space, byte-order mark, next to the ranges.
  const char32_t other[] = {0x08, 0x0E, 0x1F, 0x21, 0x200B, 0xFEFF, 0x180E, 0x2030, 'a'};
  for (char32_t cp : other) EXPECT_FALSE(is_white_space(cp)) << std::hex << static_cast<unsigned>(cp);
}

TEST(UnicodeTrim, TrimsBothEndsOnly) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {" \t\n", ""},
      {" ctrl ", "ctrl"},
      {"ctrl\t", "ctrl"},
      {"left  click", "left  click"},
      {"\u00A0x\u3000", "x"},
      {"\u2028\u205Fa b\u0085", "a b"},
      {"\u200Bx", "\u200Bx"},  // zero-width space stays
      {"\xFF ", "\xFF"},       // a stray byte is not white space and is kept
      {" \xE2\x80", "\xE2\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(trim_white_space(c.in), c.out) << c.in;
}

TEST(UnicodeLower, FullMapping) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"CONTROL", "control"},
      {"BAC\u212ASPACE", "backspace"},  // Kelvin sign
      {"\u00C9T\u00C9", "\u00E9t\u00E9"},
      {"\u0130", "i\u0307"},             // the one two-code-point lower case
      {"\u03A9\u2126", "\u03C9\u03C9"},  // Greek capital omega and the ohm sign
      {"\u0100\u0101\u0102", "\u0101\u0101\u0103"},
      {"\u0410\u042F", "\u0430\u044F"},
      {"\U00010400", "\U00010428"},  // Deseret, four bytes
      {"Notepad.EXE", "notepad.exe"},
      {"a\xFF"
       "B",
       "a\xFF"
       "b"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(to_lower(c.in), c.out) << c.in;
}

TEST(UnicodeLower, CodePointsWithoutMappingStay) {
  for (char32_t cp : {U'a', U'1', U'\u00DF', U'\u03C9', U'\u4E2D', U'\U0001F600'})
    EXPECT_EQ(to_lower(cp), cp);
  EXPECT_EQ(to_lower(U'\u01C5'), U'\u01C6');  // title-case digraph
  EXPECT_EQ(to_lower(U'\u1E9E'), U'\u00DF');  // capital sharp s
}

}  // namespace
}  // namespace keltrin::util
