/*
 * Reads JSON text into `Value` trees with a `Cursor` that walks `text_` by `index_`. `read_value`
 * looks at the next token and dispatches to the literal, string, number, array or object reader.
 * Arrays and objects recurse back into `read_value` through `read_nested`, under a depth budget
 * held by `enter` and `leave`. Strings copy runs of plain bytes in one step and check UTF-8 only
 * when a raw byte at or above 0x80 was seen. Errors carry a message and possibly an offset, which
 * `placed` turns into a line and column. `parse_value` also refuses any token left after the
 * value.
 */
#include "json/reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "json/writer.h"
#include "util/unicode.h"

namespace keltrin::json {

namespace {

bool is_digit(unsigned char c) {
  return c >= '0' && c <= '9';
}

bool valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    std::size_t len = util::decode_utf8(text, i, cp);
    // A length of zero from `decode_utf8` marks a malformed sequence and fails the whole text.
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// Whether a float literal that from_chars could not represent is too large (rather than too small):
// the sign of its decimal magnitude, from the position of the first non-zero digit and the exponent.
bool overflows(std::string_view literal) {
  if (!literal.empty() && literal.front() == '-') literal.remove_prefix(1);
  std::size_t e_pos = literal.find_first_of("eE");
  std::string_view mantissa = literal.substr(0, e_pos);
  long long exponent = 0;
  if (e_pos != std::string_view::npos) {
    std::string_view exp_text = literal.substr(e_pos + 1);
    bool negative = !exp_text.empty() && exp_text.front() == '-';
    if (!exp_text.empty() && (exp_text.front() == '-' || exp_text.front() == '+')) exp_text.remove_prefix(1);
    // The exponent is capped at 10^12, so a run of thousands of exponent digits cannot overflow
    // the long long.
    for (char c : exp_text) exponent = std::min<long long>(exponent * 10 + (c - '0'), 1'000'000'000'000LL);
    if (negative) exponent = -exponent;
  }
  std::size_t dot = mantissa.find('.');
  // `int_digits` is the count of mantissa digits before the dot, or all of them when there is no
  // dot.
  long long int_digits = static_cast<long long>(dot == std::string_view::npos ? mantissa.size() : dot);
  long long seen = 0;
  for (char c : mantissa) {
    if (c == '.') continue;
    if (c != '0') break;
    ++seen;
  }
  // The sum is the decimal position of the first non-zero digit. "1e400" gives 400 + 1 - 0 > 0,
  // too large. "0.0001e-400" has one integer digit and four leading zeros, giving -400 + 1 - 4 <
  // 0, too small.
  return exponent + int_digits - seen > 0;
}

// What a string's scanning loop must know of each byte: whether it ends the plain run (the closing
// quote, a backslash, a control character) and whether it lies outside ASCII.
constexpr unsigned char kEndsRun = 1;
constexpr unsigned char kNonAscii = 2;
// The table is built at compile time. Bytes 0x00–0x1F, the quote and the backslash end a run, and
// every byte 0x80–0xFF is marked non-ASCII.
constexpr auto kStringByteClass = [] {
  std::array<unsigned char, 256> classes{};
  for (int c = 0; c < 0x20; ++c) classes[c] = kEndsRun;
  classes['"'] = kEndsRun;
  classes['\\'] = kEndsRun;
  for (int c = 0x80; c < 0x100; ++c) classes[c] = kNonAscii;
  return classes;
}();

// Scans plain bytes from `run` to the first one that ends the run (or the end); `non_ascii` is set
// when one of them lies outside ASCII.
std::size_t scan_plain(std::string_view text, std::size_t run, bool& non_ascii) {
  // Only `kNonAscii` can build up in `seen`, because a `kEndsRun` byte breaks first. `non_ascii`
  // is only ever set, never cleared, so one flag can span several runs of a string.
  unsigned char seen = 0;
  while (run < text.size()) {
    unsigned char cls = kStringByteClass[static_cast<unsigned char>(text[run])];
    if (cls & kEndsRun) break;
    seen |= cls;
    ++run;
  }
  if (seen & kNonAscii) non_ascii = true;
  return run;
}

}  // namespace

Parsed<void> Cursor::read_hex_escape(std::uint16_t& unit) {
  // With fewer than four characters left, the cursor moves to the end, so the error is placed at
  // the end of the text.
  if (text_.size() - index_ < 4) {
    index_ = text_.size();
    return Unexpected<Error>{error_here("EOF while parsing a string")};
  }
  unit = 0;
  bool ok = true;
  // All four characters are always consumed. A bad digit adds 0 and is reported only after
  // `index_` has moved past the four.
  for (int k = 0; k < 4; ++k) {
    auto c = static_cast<unsigned char>(text_[index_ + k]);
    int digit = is_digit(c)              ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
    if (digit < 0) ok = false;
    unit = static_cast<std::uint16_t>(unit * 16 + std::max(digit, 0));
  }
  index_ += 4;
  if (!ok) return Unexpected<Error>{error_here("invalid escape")};
  return {};
}

Parsed<void> Cursor::read_escape(std::string& out) {
  if (index_ >= text_.size()) return Unexpected<Error>{error_here("EOF while parsing a string")};
  char c = text_[index_++];
  switch (c) {
    case '"':
      out.push_back('"');
      return {};
    case '\\':
      out.push_back('\\');
      return {};
    case '/':
      out.push_back('/');
      return {};
    case 'b':
      out.push_back('\b');
      return {};
    case 'f':
      out.push_back('\f');
      return {};
    case 'n':
      out.push_back('\n');
      return {};
    case 'r':
      out.push_back('\r');
      return {};
    case 't':
      out.push_back('\t');
      return {};
    case 'u':
      break;
    default:
      return Unexpected<Error>{error_here("invalid escape")};
  }
  std::uint16_t first = 0;
  if (auto r = read_hex_escape(first); !r) return r;
  // A unit in DC00–DFFF that comes first has no leading surrogate before it and is refused.
  if (first >= 0xDC00 && first <= 0xDFFF)
    return Unexpected<Error>{error_here("lone leading surrogate in hex escape")};
  // Any unit outside the surrogate ranges is a code point by itself and is appended as UTF-8.
  if (first < 0xD800 || first > 0xDBFF) {
    util::append_utf8(out, first);
    return {};
  }
  // A leading surrogate must be followed by an escaped trailing one.
  for (char expected : {'\\', 'u'}) {
    if (index_ >= text_.size()) return Unexpected<Error>{error_here("EOF while parsing a string")};
    if (text_[index_++] != expected) return Unexpected<Error>{error_here("unexpected end of hex escape")};
  }
  std::uint16_t second = 0;
  if (auto r = read_hex_escape(second); !r) return r;
  if (second < 0xDC00 || second > 0xDFFF) {
    return Unexpected<Error>{error_here("lone leading surrogate in hex escape")};
  }
  util::append_utf8(out, 0x10000 + ((static_cast<char32_t>(first) - 0xD800) << 10) + (second - 0xDC00));
  return {};
}

Parsed<std::string> Cursor::read_string() {
  // The caller leaves `index_` on the opening quote.
  ++index_;  // the opening quote
  std::string out;
  // Escapes always append whole, valid sequences: only raw bytes at or above 0x80 need the check.
  bool raw_non_ascii = false;
  for (;;) {
    std::size_t run = scan_plain(text_, index_, raw_non_ascii);
    // Each plain run is appended in one step; the byte that ended it is handled below.
    out.append(text_.substr(index_, run - index_));
    index_ = run;
    if (index_ >= text_.size()) return Unexpected<Error>{error_here("EOF while parsing a string")};
    char c = text_[index_++];
    if (c == '"') break;
    if (c == '\\') {
      KELTRIN_TRY(read_escape(out));
      continue;
    }
    // Only a byte below 0x20 can reach this point.
    return Unexpected<Error>{error_here("control character (\\u0000-\\u001F) found while parsing a string")};
  }
  // Records hand their texts on to the UI and the database as UTF-8; malformed bytes are refused here.
  if (raw_non_ascii && !valid_utf8(out)) return Unexpected<Error>{error_here("invalid unicode code point")};
  return out;
}

// With no escape, the result views `text_` directly. Otherwise the string is decoded into
// `scratch` and the result views it, so the view stays usable only while `scratch` is unchanged.
Parsed<std::string_view> Cursor::read_string_view(std::string& scratch) {
  const std::size_t start = index_ + 1;
  bool raw_non_ascii = false;
  const std::size_t run = scan_plain(text_, start, raw_non_ascii);
  // The fast path applies only when the plain run ends right at the closing quote.
  if (run < text_.size() && text_[run] == '"') {
    index_ = run + 1;
    std::string_view view = text_.substr(start, run - start);
    if (raw_non_ascii && !valid_utf8(view))
      return Unexpected<Error>{error_here("invalid unicode code point")};
    return view;
  }
  // An escape, a control character or the end of the text: the full reader decodes or refuses it.
  KELTRIN_TRY_ASSIGN(scratch, read_string());
  return std::string_view(scratch);
}

Parsed<Number> Cursor::read_number() {
  std::size_t start = index_;
  bool negative = false;
  // The first byte is read unchecked, so `index_` must lie inside the text.
  if (text_[index_] == '-') {
    negative = true;
    ++index_;
  }
  // Past the end `at` gives 0, which is not a digit, dot, exponent letter or sign. The grammar
  // checks below therefore stop at the end of the text.
  auto at = [&](std::size_t k) { return k < text_.size() ? static_cast<unsigned char>(text_[k]) : 0; };
  if (index_ >= text_.size()) return Unexpected<Error>{error_here("invalid number")};
  // A leading zero cannot be followed by a digit: "01" is refused, "0.5" and "0e1" are read.
  if (at(index_) == '0') {
    ++index_;
    if (is_digit(at(index_))) return Unexpected<Error>{error_peek("invalid number")};
  } else if (is_digit(at(index_))) {
    while (is_digit(at(index_))) ++index_;
  } else {
    ++index_;
    return Unexpected<Error>{error_here("invalid number")};
  }
  bool integral = true;
  if (at(index_) == '.') {
    integral = false;
    ++index_;
    if (!is_digit(at(index_))) {
      return Unexpected<Error>{
          error_peek(index_ >= text_.size() ? "EOF while parsing a value" : "invalid number")};
    }
    while (is_digit(at(index_))) ++index_;
  }
  if (at(index_) == 'e' || at(index_) == 'E') {
    integral = false;
    ++index_;
    if (at(index_) == '+' || at(index_) == '-') ++index_;
    if (index_ >= text_.size()) return Unexpected<Error>{error_here("EOF while parsing a value")};
    if (!is_digit(at(index_++))) return Unexpected<Error>{error_here("invalid number")};
    while (is_digit(at(index_))) ++index_;
  }
  std::string_view literal = text_.substr(start, index_ - start);
  Number n;
  if (integral) {
    std::string_view magnitude = negative ? literal.substr(1) : literal;
    std::uint64_t u = 0;
    // A magnitude above 2^64 - 1 fails here and falls through to the float path.
    auto [ptr, ec] = std::from_chars(magnitude.data(), magnitude.data() + magnitude.size(), u);
    (void)ptr;
    if (ec == std::errc()) {
      if (!negative) {
        n.kind = Kind::Unsigned;
        n.u = u;
        return n;
      }
      if (u == 0) {  // "-0" is the float -0.0, not the integer 0
        n.kind = Kind::Float;
        n.f = -0.0;
        return n;
      }
      // Magnitudes up to 2^63 fit. "-9223372036854775808" wraps through unsigned negation to
      // `INT64_MIN`, while "-9223372036854775809" becomes a float.
      if (u <= (std::uint64_t{1} << 63)) {
        n.kind = Kind::Signed;
        n.i = static_cast<std::int64_t>(std::uint64_t{0} - u);
        return n;
      }
    }
  }
  n.kind = Kind::Float;
  auto [ptr, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), n.f);
  (void)ptr;
  // An out-of-range literal is refused when too large and read as a zero of its sign when too
  // small: "-1e-400" gives -0.0.
  if (ec == std::errc::result_out_of_range) {
    if (overflows(literal)) return Unexpected<Error>{error_here("number out of range")};
    n.f = negative ? -0.0 : 0.0;
  } else if (ec != std::errc()) {
    return Unexpected<Error>{error_here("invalid number")};
  }
  return n;
}

// The caller has already matched the first letter, so only the rest of `word` is compared.
Parsed<void> Cursor::read_literal(std::string_view word) {
  ++index_;
  for (char expected : word.substr(1)) {
    if (index_ >= text_.size()) return Unexpected<Error>{error_here("EOF while parsing a value")};
    if (text_[index_++] != expected) return Unexpected<Error>{error_here("expected ident")};
  }
  return {};
}

// Scalars are consumed to describe them, while an array or object is only named from its opening
// bracket.
Parsed<std::string> Cursor::describe_unexpected() {
  auto token = peek_token();
  if (!token) return Unexpected<Error>{error_peek("EOF while parsing a value")};
  switch (*token) {
    case 'n':
      KELTRIN_TRY(read_literal("null"));
      return std::string("null");
    case 't':
      KELTRIN_TRY(read_literal("true"));
      return std::string("boolean `true`");
    case 'f':
      KELTRIN_TRY(read_literal("false"));
      return std::string("boolean `false`");
    case '"': {
      KELTRIN_TRY_ASSIGN(const std::string text, read_string());
      return describe_string(text);
    }
    case '[':
      return std::string("sequence");
    case '{':
      return std::string("map");
    default:
      break;
  }
  if (*token == '-' || is_digit(*token)) {
    KELTRIN_TRY_ASSIGN(const Number n, read_number());
    switch (n.kind) {
      case Kind::Unsigned:
        return "integer `" + std::to_string(n.u) + "`";
      case Kind::Signed:
        return "integer `" + std::to_string(n.i) + "`";
      default:
        return describe_float(n.f);
    }
  }
  return Unexpected<Error>{error_peek("expected value")};
}

Parsed<void> Cursor::enter() {
  // Each level uses one unit of the budget. On refusal the unit is given back, because
  // `read_nested` returns before `leave` when `enter` fails. A budget of N allows N - 1 nested
  // levels.
  if (--remaining_depth_ == 0) {
    ++remaining_depth_;
    return Unexpected<Error>{error_peek("recursion limit exceeded")};
  }
  return {};
}

// `first` suppresses the comma check before the first element. A ']' is left unconsumed for
// `end_array`, and a comma directly before ']' is refused as a trailing comma.
Parsed<bool> Cursor::has_next_element(bool& first) {
  auto token = peek_token();
  if (!token) return Unexpected<Error>{error_peek("EOF while parsing a list")};
  if (*token == ']') return false;
  if (first) {
    first = false;
    return true;
  }
  if (*token != ',') return Unexpected<Error>{error_peek("expected `,` or `]`")};
  ++index_;
  token = peek_token();
  if (!token) return Unexpected<Error>{error_peek("EOF while parsing a value")};
  if (*token == ']') return Unexpected<Error>{error_peek("trailing comma")};
  return true;
}

Parsed<void> Cursor::end_array() {
  auto token = peek_token();
  if (!token) return Unexpected<Error>{error_peek("EOF while parsing a list")};
  if (*token == ']') {
    ++index_;
    return {};
  }
  // A comma followed by ']' reports a trailing comma; any other token reports trailing characters.
  if (*token == ',') {
    ++index_;
    token = peek_token();
    if (token == ']') return Unexpected<Error>{error_peek("trailing comma")};
  }
  return Unexpected<Error>{error_peek("trailing characters")};
}

// Works like `has_next_element` for objects. On success the cursor sits on the key's opening
// quote, ready for `read_string`.
Parsed<bool> Cursor::key_ahead(bool& first) {
  auto token = peek_token();
  if (!token) return Unexpected<Error>{error_peek("EOF while parsing an object")};
  if (*token == '}') return false;
  if (*token == ',' && !first) {
    ++index_;
    token = peek_token();
  } else if (first) {
    first = false;
  } else {
    return Unexpected<Error>{error_peek("expected `,` or `}`")};
  }
  if (!token) return Unexpected<Error>{error_peek("EOF while parsing a value")};
  if (*token == '}') return Unexpected<Error>{error_peek("trailing comma")};
  if (*token != '"') return Unexpected<Error>{error_peek("key must be a string")};
  return true;
}

Parsed<std::optional<std::string>> Cursor::next_key(bool& first) {
  KELTRIN_TRY_ASSIGN(const bool ahead, key_ahead(first));
  if (!ahead) return std::optional<std::string>();
  KELTRIN_TRY_ASSIGN(std::string key, read_string());
  return std::optional<std::string>(std::move(key));
}

Parsed<std::optional<std::string_view>> Cursor::next_key_view(bool& first, std::string& scratch) {
  KELTRIN_TRY_ASSIGN(const bool ahead, key_ahead(first));
  if (!ahead) return std::optional<std::string_view>();
  KELTRIN_TRY_ASSIGN(const std::string_view key, read_string_view(scratch));
  return std::optional<std::string_view>(key);
}

Parsed<void> Cursor::object_colon() {
  auto token = peek_token();
  if (!token) return Unexpected<Error>{error_peek("EOF while parsing an object")};
  if (*token != ':') return Unexpected<Error>{error_peek("expected `:`")};
  ++index_;
  return {};
}

Parsed<void> Cursor::end_object() {
  auto token = peek_token();
  if (!token) return Unexpected<Error>{error_peek("EOF while parsing an object")};
  if (*token == '}') {
    ++index_;
    return {};
  }
  if (*token == ',') return Unexpected<Error>{error_peek("trailing comma")};
  return Unexpected<Error>{error_peek("trailing characters")};
}

// The value is fully read and validated, then discarded.
Parsed<void> Cursor::skip_value() {
  KELTRIN_TRY(read_value(*this));
  return {};
}

Parsed<void> Cursor::finish() {
  if (peek_token()) return Unexpected<Error>{error_peek("trailing characters")};
  return {};
}

Position Cursor::position(std::size_t at) const {
  at = std::min(at, text_.size());
  std::string_view before = text_.substr(0, at);
  std::size_t last_newline = before.rfind('\n');
  Position p;
  p.line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  p.column = last_newline == std::string_view::npos ? at : at - last_newline - 1;
  return p;
}

std::string Cursor::placed(const Error& error) const {
  // An error without an offset is placed at the cursor's current index.
  Position p = position(error.at.value_or(index_));
  return error.message + " at line " + std::to_string(p.line) + " column " + std::to_string(p.column);
}

namespace {

// null, true or false, the cursor on its first letter.
Parsed<Value> read_literal_value(Cursor& cursor, unsigned char first) {
  // Callers pass only 'n', 't' or 'f'; any other byte would be read as "false".
  const std::string_view word = first == 'n' ? "null" : first == 't' ? "true" : "false";
  KELTRIN_TRY(cursor.read_literal(word));
  if (first == 'n') return Value();
  return Value(first == 't');
}

Parsed<Value> read_number_value(Cursor& cursor) {
  KELTRIN_TRY_ASSIGN(const Number n, cursor.read_number());
  switch (n.kind) {
    case Kind::Unsigned:
      return Value(n.u);
    case Kind::Signed:
      return Value(n.i);
    default:
      return Value(n.f);
  }
}

// The elements of an array, from just after its '[' up to and with its closing bracket.
Parsed<void> read_elements(Cursor& cursor, Array& elements) {
  bool first = true;
  for (;;) {
    KELTRIN_TRY_ASSIGN(const bool more, cursor.has_next_element(first));
    if (!more) return cursor.end_array();
    KELTRIN_TRY_ASSIGN(Value element, read_value(cursor));
    elements.push_back(std::move(element));
  }
}

// The members of an object, from just after its '{' up to and with its closing brace. A name that
// comes again replaces the earlier member's value.
Parsed<void> read_members(Cursor& cursor, Object& members) {
  bool first = true;
  for (;;) {
    KELTRIN_TRY_ASSIGN(std::optional<std::string> key, cursor.next_key(first));
    if (!key) return cursor.end_object();
    KELTRIN_TRY(cursor.object_colon());
    KELTRIN_TRY_ASSIGN(Value member, read_value(cursor));
    // A repeated name replaces the earlier value: {"a":1,"a":2} keeps 2.
    members.insert_or_assign(std::move(*key), std::move(member));
  }
}

// An array or an object, the cursor on its opening bracket: its contents are read one level deeper,
// and the level is left whether they read or not.
template <class Contents>
Parsed<Value> read_nested(Cursor& cursor, Parsed<void> (*read_contents)(Cursor&, Contents&)) {
  KELTRIN_TRY(cursor.enter());
  cursor.bump();
  Contents contents;
  // `leave` runs whether or not the contents read, so the depth budget is restored before an error
  // propagates.
  auto read = read_contents(cursor, contents);
  cursor.leave();
  KELTRIN_TRY(std::move(read));
  return Value(std::move(contents));
}

}  // namespace

Parsed<Value> read_value(Cursor& cursor) {
  auto token = cursor.peek_token();
  if (!token) return Unexpected<Error>{cursor.error_peek("EOF while parsing a value")};
  switch (*token) {
    case 'n':
    case 't':
    case 'f':
      return read_literal_value(cursor, *token);
    case '"': {
      KELTRIN_TRY_ASSIGN(std::string text, cursor.read_string());
      return Value(std::move(text));
    }
    case '[':
      return read_nested(cursor, read_elements);
    case '{':
      return read_nested(cursor, read_members);
    default:
      break;
  }
  // A number starts with a minus sign or a digit.
  if (*token == '-' || is_digit(*token)) return read_number_value(cursor);
  return Unexpected<Error>{cursor.error_peek("expected value")};
}

Result<Value> parse_value(std::string_view text) {
  Cursor cursor(text);
  auto value = read_value(cursor);
  if (!value) return Err(cursor.placed(value.error()));
  // A value followed by another token, such as "1 2", is refused.
  if (auto end = cursor.finish(); !end) return Err(cursor.placed(end.error()));
  return std::move(*value);
}

}  // namespace keltrin::json
