// The pull reader (Cursor) for JSON text, and parse_value, the front end that builds a json::Value.
//
// The record decoders read database columns through a Cursor so that every refusal carries the place
// where reading stopped, " at line L column C": lines count LF bytes, columns count bytes since the last
// LF (0 right after one, and for an empty text). Two reference points exist: here() is the index of
// bytes consumed so far; peek_at() is one byte further (the byte about to be read), clamped to the end.
// An Error carries the index its position is computed from, or none when the caller is to place it.
//
// Nesting is limited to 128 levels (the 128th open bracket is refused with "recursion limit exceeded"),
// which also bounds the recursion of every reader built on a Cursor, so no input can exhaust the stack.
//
// Thread safety: a Cursor belongs to one thread; parse_value is a pure function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"
#include "util/result.h"

namespace keltrin::json {

// A refusal of the text or value path. `at` is a byte index of the text; none when not placed yet.
struct Error {
  std::string message;
  std::optional<std::size_t> at;
};

template <class T>
using Parsed = Result<T, Error>;

// A number literal as the reader classifies it.
struct Number {
  Kind kind = Kind::Unsigned;  // Unsigned, Signed or Float
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
};

struct Position {
  std::size_t line = 1;
  std::size_t column = 0;
};

class Cursor {
 public:
  static constexpr int kDepthLimit = 128;

  explicit Cursor(std::string_view text, std::size_t start = 0) : text_(text), index_(start) {}

  std::string_view text() const { return text_; }
  std::size_t here() const { return index_; }
  std::size_t peek_at() const { return index_ < text_.size() ? index_ + 1 : text_.size(); }
  Error error_here(std::string message) const { return {std::move(message), here()}; }
  Error error_peek(std::string message) const { return {std::move(message), peek_at()}; }

  // Skips white space and returns the next byte without consuming it; none at the end. Inline: every
  // typed read starts with it.
  std::optional<unsigned char> peek_token() {
    while (index_ < text_.size()) {
      char c = text_[index_];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
      ++index_;
    }
    return std::nullopt;
  }
  void bump() { ++index_; }

  // Typed pieces; each expects the cursor on the first byte of its token (after peek_token).
  Parsed<std::string> read_string();  // on '"'
  // The same string as a view: into the text when it holds no escape, else into `scratch`, which it
  // overwrites. Same refusals and positions as read_string.
  Parsed<std::string_view> read_string_view(std::string& scratch);  // on '"'
  Parsed<Number> read_number();                                     // on '-' or a digit
  Parsed<void> read_literal(std::string_view word);  // "null", "true" or "false", on its first letter

  // Describes the value at the cursor the way a refusal names it ("integer `5`", "string \"a\"",
  // "sequence", ...). A scalar is consumed; an array or object is not. Malformed text or the end of
  // the text give the syntax error instead.
  Parsed<std::string> describe_unexpected();

  // Nesting: enter() before consuming an open bracket, leave() after its close.
  Parsed<void> enter();
  void leave() { ++remaining_depth_; }

  // Arrays, after the '[' is consumed: whether another element follows (consuming a ',' before it),
  // and the end step (skips blanks, consumes ']' or refuses what stands there).
  Parsed<bool> has_next_element(bool& first);
  Parsed<void> end_array();
  // Objects, after the '{' is consumed: the next member name (consuming a ',' before it), none at '}',
  // the ':' before a value, and the end step (skips blanks, consumes '}' or refuses what stands there).
  Parsed<std::optional<std::string>> next_key(bool& first);
  // The same name as a view, read as read_string_view reads it (valid until `scratch` changes).
  Parsed<std::optional<std::string_view>> next_key_view(bool& first, std::string& scratch);
  Parsed<void> object_colon();
  Parsed<void> end_object();

  // Reads over one value of any kind, checking its syntax and nesting.
  Parsed<void> skip_value();
  // Refuses anything but white space after the complete value.
  Parsed<void> finish();

  Position position(std::size_t at) const;
  // The message with " at line L column C" appended (at the error's index, or here() when unplaced).
  std::string placed(const Error& error) const;

 private:
  Parsed<void> read_hex_escape(std::uint16_t& unit);
  Parsed<void> read_escape(std::string& out);
  // The steps before a member name: true with the cursor on its opening quote, false at '}'.
  Parsed<bool> key_ahead(bool& first);

  std::string_view text_;
  std::size_t index_ = 0;
  int remaining_depth_ = kDepthLimit;
};

// Parses a complete JSON text into a Value. Duplicate member names keep the last value. Errors carry
// the reader's messages with their position appended.
Result<Value> parse_value(std::string_view text);
// The same, starting at a Cursor (used by readers that hold a value while they read on).
Parsed<Value> read_value(Cursor& cursor);

}  // namespace keltrin::json
