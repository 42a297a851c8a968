/*
 * Builds the refusal texts by appending the given pieces to fixed wording, without quoting or
 * escaping them. Each call returns a new string.
 */
#include "json/messages.h"

namespace keltrin::json {

std::string invalid_type(std::string_view unexpected, std::string_view expected) {
  std::string out = "invalid type: ";
  out.append(unexpected).append(", expected ").append(expected);
  return out;
}

std::string invalid_value(std::string_view unexpected, std::string_view expected) {
  std::string out = "invalid value: ";
  out.append(unexpected).append(", expected ").append(expected);
  return out;
}

std::string missing_field(std::string_view name) {
  std::string out = "missing field `";
  out.append(name).append("`");
  return out;
}

std::string duplicate_field(std::string_view name) {
  std::string out = "duplicate field `";
  out.append(name).append("`");
  return out;
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  std::string out = "invalid length " + std::to_string(length) + ", expected ";
  out.append(expected);
  return out;
}

// Each expected name is wrapped in backticks and separated by ", ". Name "x" with {"a", "b"} gives
// "unknown variant `x`, expected one of `a`, `b`". An empty span leaves the text ending in
// "expected one of ".
std::string unknown_variant(std::string_view name, std::span<const std::string_view> expected) {
  std::string out = "unknown variant `";
  out.append(name).append("`, expected one of ");
  bool first = true;
  for (std::string_view e : expected) {
    if (!first) out.append(", ");
    first = false;
    out.append("`").append(e).append("`");
  }
  return out;
}

}  // namespace keltrin::json
