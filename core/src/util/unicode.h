// Unicode helpers: the program's one UTF-8 decoder, and for names typed by users, trimming white
// space and lower-casing, on UTF-8 text.
//
// Key names, hotkey pieces and program names are matched after trimming every character with the
// Unicode White_Space property from both ends and lower-casing the whole text with the full Unicode
// mapping (so "BAC\u212ASPACE", with a Kelvin sign, reads as "backspace").
//
// Thread safety: pure functions, callable from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace keltrin::util {

// Decodes the sequence at text[i] into cp and returns its length; 0 when the bytes there are not well
// formed UTF-8 (overlong forms, surrogates, values above U+10FFFF and cut-off sequences included).
// Inline: the JSON reader calls it for every byte of text that is not ASCII.
inline std::size_t decode_utf8(std::string_view text, std::size_t i, char32_t& cp) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  if (len == 0 || b0 > 0xF4 || i + len > text.size()) return 0;
  cp = b0 & (0x3F >> (len - 1));
  for (std::size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// The UTF-16 form of a UTF-8 text, as the system reads one: each byte that does not begin a
// well-formed sequence becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

// Whether a code point has the White_Space property (25 code points).
bool is_white_space(char32_t code_point);

// The text without White_Space characters at either end. Bytes that are not well-formed UTF-8 are
// not white space and end the trimming.
std::string_view trim_white_space(std::string_view text);

// The lower-case form of one code point under the one-to-one mapping; the code point itself when it
// has none.
char32_t to_lower(char32_t code_point);

// The full lower-case form of a UTF-8 text (U+0130 becomes "i" followed by U+0307). Bytes that are not
// well-formed UTF-8 are copied unchanged.
std::string to_lower(std::string_view text);

// Appends the UTF-8 form of one code point.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace keltrin::util
