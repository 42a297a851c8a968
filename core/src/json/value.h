// json::Value: an already-parsed JSON document.
//
// Command arguments arrive parsed, and the free-form `meta` of a stored macro is kept as one. Objects
// hold each member name once and are ordered by the bytes of their names (std::map of std::string
// compares as unsigned bytes), which fixes both the order the writer emits and the order the record
// decoders visit members in. Numbers keep the kind the text gave them: an integer literal from 0 to
// 2^64-1 is unsigned, a negative integer literal down to -2^63 is signed (never holding 0 or more), and
// everything else, "-0" included, is a 64-bit float.
//
// Thread safety: a plain value type; distinct values may be used from any threads, one value from
// several threads only for reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace keltrin::json {

class Value;
using Array = std::vector<Value>;
using Object = std::map<std::string, Value>;

enum class Kind { Null, Bool, Unsigned, Signed, Float, String, Array, Object };

class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  Value(std::uint64_t u) : data_(u) {}
  // A non-negative signed value is stored with the unsigned kind, as the reader would have made it.
  Value(std::int64_t i);
  Value(int i) : Value(static_cast<std::int64_t>(i)) {}
  Value(double f) : data_(f) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(Array a) : data_(std::move(a)) {}
  Value(Object o) : data_(std::move(o)) {}

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return kind() == Kind::Null; }

  // Each accessor requires the matching kind() (std::get semantics: a wrong kind is a broken invariant).
  bool as_bool() const { return std::get<bool>(data_); }
  std::uint64_t as_unsigned() const { return std::get<std::uint64_t>(data_); }
  std::int64_t as_signed() const { return std::get<std::int64_t>(data_); }
  double as_float() const { return std::get<double>(data_); }
  const std::string& as_string() const { return std::get<std::string>(data_); }
  const Array& as_array() const { return std::get<Array>(data_); }
  const Object& as_object() const { return std::get<Object>(data_); }
  Array& as_array() { return std::get<Array>(data_); }
  Object& as_object() { return std::get<Object>(data_); }

  bool operator==(const Value& other) const = default;

 private:
  std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object> data_;
};

}  // namespace keltrin::json
