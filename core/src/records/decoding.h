// Internal to the records module: the two decoding paths behind one interface, so that every record's
// rules are written once and both paths accept the same input.
//
// A source is one value to decode: TextIn reads JSON text through a json::Cursor, ValueIn an
// already-parsed json::Value. Both offer the same typed reads (number, string, boolean, null, record,
// list, variant, identifier); a record read hands the reader a map access (members in the order the
// source gives them: text order, or ascending name order for a Value) or a sequence access.
//
// Refusals are thrown as json::Error inside the module and turned into Result values by the public
// functions (see run_text / run_value); nothing escapes the module. On the text path an error that
// has no position yet takes the cursor's current one at the innermost typed read that sees it, after
// that read's end step, which is where the checked positions of every refusal lie.
//
// Thread safety: sources are used by one thread for one decode.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/messages.h"
#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"
#include "util/result.h"

namespace keltrin::records::detail {

[[noreturn]] inline void fail(std::string message) {
  throw json::Error{std::move(message), std::nullopt};
}

template <class T>
T take(json::Parsed<T> parsed) {
  if (!parsed) throw std::move(parsed).error();
  return std::move(*parsed);
}
inline void take(json::Parsed<void> parsed) {
  if (!parsed) throw json::Error(parsed.error());
}

// Index of `name` among `names`, or the unknown-variant refusal.
inline std::size_t match_variant(std::string_view name, std::span<const std::string_view> names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return i;
  }
  fail(json::unknown_variant(name, names));
}

// An unsigned member from a number: only the unsigned kind within `max`; `word` names the member's type.
inline std::uint64_t unsigned_from(const json::Number& n, std::string_view word, std::uint64_t max) {
  if (n.kind == json::Kind::Signed) fail(json::invalid_value("integer `" + std::to_string(n.i) + "`", word));
  if (n.kind == json::Kind::Float) fail(json::invalid_type(json::describe_float(n.f), word));
  if (n.u > max) fail(json::invalid_value("integer `" + std::to_string(n.u) + "`", word));
  return n.u;
}

inline double float_from(const json::Number& n) {
  switch (n.kind) {
    case json::Kind::Unsigned:
      return static_cast<double>(n.u);
    case json::Kind::Signed:
      return static_cast<double>(n.i);
    default:
      return n.f;
  }
}

// The text a refusal names as expected: a string, or a callable that spells it only once a refusal
// needs it, so that a successful read builds no message.
template <class E>
decltype(auto) spell(const E& expected) {
  if constexpr (std::is_invocable_v<const E&>) {
    return expected();
  } else {
    return std::string_view(expected);
  }
}

class TextIn;

class TextMap {
 public:
  explicit TextMap(json::Cursor& cursor) : c_(cursor) {}
  // The name is valid until the next call: it views the text, or the map's own buffer for an escaped one.
  std::optional<std::string_view> next_key() { return take(c_.next_key_view(first_, key_)); }
  template <class Read>
  auto value(Read&& read);
  void skip() {
    take(c_.object_colon());
    take(c_.skip_value());
  }
  // A member value kept for later: read over now (checking its syntax), decoded once its meaning is known.
  struct Held {
    std::size_t start;
  };
  Held hold() {
    take(c_.object_colon());
    c_.peek_token();
    Held held{c_.here()};
    take(c_.skip_value());
    return held;
  }
  // Refusals of a held value carry no position of their own: the enclosing record places them.
  template <class Read>
  auto read_held(const Held& held, Read&& read);

 private:
  json::Cursor& c_;
  bool first_ = true;
  std::string key_;
};

class TextSeq {
 public:
  explicit TextSeq(json::Cursor& cursor) : c_(cursor) {}
  // The next element read by `read`, or none at the end of the array.
  template <class Read>
  auto element(Read&& read) -> std::optional<decltype(read(std::declval<TextIn>()))>;
  // Elements beyond those read are the array end step's refusal ("trailing characters").
  void finish() {}

 private:
  json::Cursor& c_;
  bool first_ = true;
};

class TextIn {
 public:
  explicit TextIn(json::Cursor& cursor) : c_(cursor) {}

  json::Number number(std::string_view expected) {
    auto token = c_.peek_token();
    if (token && (*token == '-' || (*token >= '0' && *token <= '9'))) return take(c_.read_number());
    refuse(expected);
  }
  std::uint64_t unsigned_int(std::string_view word, std::uint64_t max) {
    json::Number n = number(word);
    return placed([&] { return unsigned_from(n, word, max); });
  }
  double f64() { return float_from(number("f64")); }
  std::string string(std::string_view expected = "a string") {
    if (c_.peek_token() == '"') return take(c_.read_string());
    refuse(expected);
  }
  bool boolean() {
    auto token = c_.peek_token();
    if (token == 't' || token == 'f') {
      take(c_.read_literal(*token == 't' ? "true" : "false"));
      return *token == 't';
    }
    refuse("a boolean");
  }
  // Consumes a null if one stands here.
  bool null() {
    if (c_.peek_token() != 'n') return false;
    take(c_.read_literal("null"));
    return true;
  }

  // A record: on_map(TextMap&) for an object, on_seq(TextSeq&) for an array, else refused as `expected`.
  template <class Expected, class OnMap, class OnSeq>
  auto record(const Expected& expected, OnMap&& on_map, OnSeq&& on_seq) {
    auto token = c_.peek_token();
    if (token == '{') return container<TextMap>(on_map, [this] { return c_.end_object(); });
    if (token == '[') return container<TextSeq>(on_seq, [this] { return c_.end_array(); });
    refuse(spell(expected));
  }
  template <class Read>
  auto list(Read&& read) {
    using T = decltype(read(std::declval<TextIn>()));
    if (c_.peek_token() != '[') refuse("a sequence");
    return container<TextSeq>(
        [&](TextSeq& seq) {
          std::vector<T> out;
          while (auto element = seq.element(read)) out.push_back(std::move(*element));
          return out;
        },
        [this] { return c_.end_array(); });
  }
  // A unit variant by name: a string, or an object with exactly one member, the name, holding null.
  std::size_t variant(std::span<const std::string_view> names) {
    auto token = c_.peek_token();
    if (token == '"') return identifier(names);
    if (token == '{') {
      take(c_.enter());
      c_.bump();
      std::size_t index = identifier(names);
      take(c_.object_colon());
      if (!null()) {
        std::string what = take(c_.describe_unexpected());
        throw json::Error{json::invalid_type(what, "unit"), c_.here()};
      }
      auto close = c_.peek_token();
      c_.leave();
      if (close == '}') {
        c_.bump();
        return index;
      }
      throw json::Error{close ? "expected value" : "EOF while parsing an object", c_.here()};
    }
    throw c_.error_peek(token ? "expected value" : "EOF while parsing a value");
  }
  // A variant name, which must be a string.
  std::size_t identifier(std::span<const std::string_view> names) {
    if (c_.peek_token() != '"') refuse("variant identifier");
    std::string scratch;
    std::string_view name = take(c_.read_string_view(scratch));
    return placed([&] { return match_variant(name, names); });
  }

 private:
  template <class F>
  auto placed(F&& f) -> decltype(f()) {
    try {
      return f();
    } catch (json::Error& e) {
      if (!e.at) e.at = c_.here();
      throw;
    }
  }
  [[noreturn]] void refuse(std::string_view expected) {
    std::string what = take(c_.describe_unexpected());
    throw json::Error{json::invalid_type(what, expected), c_.here()};
  }
  // Runs `visit` inside a bracket; the end step runs even after a refusal, and a refusal without a
  // position is placed after it.
  template <class Access, class Visit, class End>
  auto container(Visit&& visit, End end) -> decltype(visit(std::declval<Access&>())) {
    take(c_.enter());
    c_.bump();
    Access access(c_);
    using R = decltype(visit(access));
    std::optional<R> result;
    std::optional<json::Error> error;
    try {
      result.emplace(visit(access));
    } catch (json::Error& e) {
      error = std::move(e);
    }
    c_.leave();
    auto ended = end();
    if (error) {
      if (!error->at) error->at = c_.here();
      throw std::move(*error);
    }
    take(std::move(ended));
    return std::move(*result);
  }

  json::Cursor& c_;
};

template <class Read>
auto TextMap::value(Read&& read) {
  take(c_.object_colon());
  return read(TextIn(c_));
}

template <class Read>
auto TextMap::read_held(const Held& held, Read&& read) {
  json::Cursor again(c_.text(), held.start);
  try {
    return read(TextIn(again));
  } catch (json::Error& e) {
    e.at.reset();
    throw;
  }
}

template <class Read>
auto TextSeq::element(Read&& read) -> std::optional<decltype(read(std::declval<TextIn>()))> {
  if (!take(c_.has_next_element(first_))) return std::nullopt;
  return read(TextIn(c_));
}

class ValueIn;

class ValueMap {
 public:
  explicit ValueMap(const json::Object& object) : object_(object), it_(object.begin()) {}
  std::optional<std::string_view> next_key() {
    if (started_ && it_ != object_.end()) ++it_;
    started_ = true;
    if (it_ == object_.end()) return std::nullopt;
    return it_->first;
  }
  template <class Read>
  auto value(Read&& read);
  void skip() {}
  using Held = const json::Value*;
  Held hold() { return &it_->second; }
  template <class Read>
  auto read_held(Held held, Read&& read);

 private:
  const json::Object& object_;
  json::Object::const_iterator it_;
  bool started_ = false;
};

class ValueSeq {
 public:
  explicit ValueSeq(const json::Array& array) : array_(array) {}
  template <class Read>
  auto element(Read&& read) -> std::optional<decltype(read(std::declval<ValueIn>()))>;
  void finish() {
    if (next_ < array_.size()) fail(json::invalid_length(array_.size(), "fewer elements in array"));
  }

 private:
  const json::Array& array_;
  std::size_t next_ = 0;
};

class ValueIn {
 public:
  explicit ValueIn(const json::Value& value) : v_(value) {}
  const json::Value& value() const { return v_; }

  json::Number number(std::string_view expected) {
    json::Number n;
    n.kind = v_.kind();
    switch (v_.kind()) {
      case json::Kind::Unsigned:
        n.u = v_.as_unsigned();
        break;
      case json::Kind::Signed:
        n.i = v_.as_signed();
        break;
      case json::Kind::Float:
        n.f = v_.as_float();
        break;
      default:
        refuse(expected);
    }
    return n;
  }
  std::uint64_t unsigned_int(std::string_view word, std::uint64_t max) {
    return unsigned_from(number(word), word, max);
  }
  double f64() { return float_from(number("f64")); }
  std::string string(std::string_view expected = "a string") {
    if (v_.kind() != json::Kind::String) refuse(expected);
    return v_.as_string();
  }
  bool boolean() {
    if (v_.kind() != json::Kind::Bool) refuse("a boolean");
    return v_.as_bool();
  }
  bool null() const { return v_.is_null(); }

  template <class Expected, class OnMap, class OnSeq>
  auto record(const Expected& expected, OnMap&& on_map, OnSeq&& on_seq) {
    if (v_.kind() == json::Kind::Object) {
      ValueMap map(v_.as_object());
      return on_map(map);
    }
    if (v_.kind() == json::Kind::Array) {
      ValueSeq seq(v_.as_array());
      auto result = on_seq(seq);
      seq.finish();
      return result;
    }
    refuse(spell(expected));
  }
  template <class Read>
  auto list(Read&& read) {
    using T = decltype(read(std::declval<ValueIn>()));
    if (v_.kind() != json::Kind::Array) refuse("a sequence");
    std::vector<T> out;
    out.reserve(v_.as_array().size());
    for (const json::Value& element : v_.as_array()) out.push_back(read(ValueIn(element)));
    return out;
  }
  std::size_t variant(std::span<const std::string_view> names) {
    if (v_.kind() == json::Kind::String) return match_variant(v_.as_string(), names);
    if (v_.kind() != json::Kind::Object) refuse("string or map");
    const json::Object& object = v_.as_object();
    if (object.size() != 1) fail(json::invalid_value("map", "map with a single key"));
    std::size_t index = match_variant(object.begin()->first, names);
    if (!object.begin()->second.is_null())
      fail(json::invalid_type(json::describe(object.begin()->second), "unit"));
    return index;
  }
  std::size_t identifier(std::span<const std::string_view> names) {
    if (v_.kind() != json::Kind::String) refuse("variant identifier");
    return match_variant(v_.as_string(), names);
  }

 private:
  [[noreturn]] void refuse(std::string_view expected) {
    fail(json::invalid_type(json::describe(v_), expected));
  }

  const json::Value& v_;
};

template <class Read>
auto ValueMap::value(Read&& read) {
  return read(ValueIn(it_->second));
}

template <class Read>
auto ValueMap::read_held(Held held, Read&& read) {
  return read(ValueIn(*held));
}

template <class Read>
auto ValueSeq::element(Read&& read) -> std::optional<decltype(read(std::declval<ValueIn>()))> {
  if (next_ >= array_.size()) return std::nullopt;
  return read(ValueIn(array_[next_++]));
}

// Member helpers shared by every record reader.

// Reads a member into its slot; a second occurrence (text path only) is refused.
template <class Map, class T, class Read>
void member(Map& map, std::optional<T>& slot, std::string_view name, Read&& read) {
  if (slot) fail(json::duplicate_field(name));
  slot.emplace(map.value(read));
}

template <class T>
T required(std::optional<T>& slot, std::string_view name) {
  if (!slot) fail(json::missing_field(name));
  return std::move(*slot);
}

// Element `index` of an array form; too few elements are refused as `expected` ("struct X with N elements").
template <class Seq, class Read>
auto element(Seq& seq, std::size_t index, std::string_view expected, Read&& read) {
  auto value = seq.element(read);
  if (!value) fail(json::invalid_length(index, expected));
  return std::move(*value);
}

inline constexpr auto read_string = [](auto in) { return in.string(); };
inline constexpr auto read_f64 = [](auto in) { return in.f64(); };
inline constexpr auto read_u64 = [](auto in) { return in.unsigned_int("u64", UINT64_MAX); };
inline constexpr auto read_usize = [](auto in) { return in.unsigned_int("usize", UINT64_MAX); };
inline constexpr auto read_u32 = [](auto in) {
  return static_cast<std::uint32_t>(in.unsigned_int("u32", UINT32_MAX));
};
inline constexpr auto read_bool = [](auto in) { return in.boolean(); };
// An optional member: null reads as absent.
template <class Read>
constexpr auto optional_of(Read read) {
  return [read](auto in) -> std::optional<decltype(read(in))> {
    if (in.null()) return std::nullopt;
    return read(in);
  };
}

// Runs a reader over a whole JSON text: refusals come back with their position, and only white space
// may follow the value.
template <class Read>
auto run_text(std::string_view text, Read&& read) -> Result<decltype(read(std::declval<TextIn>()))> {
  json::Cursor cursor(text);
  try {
    auto result = read(TextIn(cursor));
    take(cursor.finish());
    return result;
  } catch (json::Error& e) {
    return Err(cursor.placed(e));
  }
}

template <class Read>
auto run_value(const json::Value& value, Read&& read) -> Result<decltype(read(std::declval<ValueIn>()))> {
  try {
    return read(ValueIn(value));
  } catch (json::Error& e) {
    return Err(std::move(e.message));
  }
}

}  // namespace keltrin::records::detail
