// Helpers shared by the fuzz targets: a failed property ends the run at once, so libFuzzer keeps the
// input that broke it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/reader.h"
#include "json/value.h"

namespace keltrin::fuzz {

inline void require(bool ok, const char* what, std::string_view input) {
  if (ok) return;
  std::fprintf(stderr, "property failed: %s\ninput: %.*s\n", what, static_cast<int>(input.size()),
               input.data());
  std::abort();
}

// Standard Base64 with padding, for writing read values back in the form they were read from.
inline std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      out += k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
  }
  return out;
}

// Members written in a text, counted while reading it; a parsed Value holds fewer exactly when some
// object repeats a member name (the last one wins there, while the text path refuses the repeat).
inline std::size_t members_in_text(json::Cursor& c) {
  auto token = c.peek_token();
  if (!token) return 0;
  std::size_t count = 0;
  if (*token == '[' || *token == '{') {
    bool object = *token == '{';
    c.bump();
    bool first = true;
    for (;;) {
      if (object) {
        auto key = c.next_key(first);
        if (!key || !*key || !c.object_colon()) break;
        ++count;
      } else {
        auto more = c.has_next_element(first);
        if (!more || !*more) break;
      }
      count += members_in_text(c);
    }
    c.bump();
    return count;
  }
  (void)c.skip_value();
  return 0;
}

inline std::size_t members_in_value(const json::Value& v) {
  std::size_t count = 0;
  if (v.kind() == json::Kind::Array) {
    for (const json::Value& e : v.as_array()) count += members_in_value(e);
  } else if (v.kind() == json::Kind::Object) {
    count += v.as_object().size();
    for (const auto& [name, member] : v.as_object()) count += members_in_value(member);
  }
  return count;
}

// Whether the text (already known to parse) names no member twice in any object.
inline bool unique_members(std::string_view text, const json::Value& parsed) {
  json::Cursor c(text);
  return members_in_text(c) == members_in_value(parsed);
}

}  // namespace keltrin::fuzz
