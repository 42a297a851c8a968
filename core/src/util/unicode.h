// Unicode helpers for names typed by users: trimming white space and lower-casing, on UTF-8 text.
//
// Key names, hotkey pieces and program names are matched after trimming every character with the
// Unicode White_Space property from both ends and lower-casing the whole text with the full Unicode
// mapping (so "BAC\u212ASPACE", with a Kelvin sign, reads as "backspace").
//
// Thread safety: pure functions, callable from any thread.
#pragma once

#include <string>
#include <string_view>

namespace keltrin::util {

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
