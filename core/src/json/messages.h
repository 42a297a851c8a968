// The texts of record refusals, shared by the text and the value path so that both word them alike.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace keltrin::json {

// "invalid type: <unexpected>, expected <expected>"
std::string invalid_type(std::string_view unexpected, std::string_view expected);
// "invalid value: <unexpected>, expected <expected>"
std::string invalid_value(std::string_view unexpected, std::string_view expected);
// "missing field `name`"
std::string missing_field(std::string_view name);
// "duplicate field `name`"
std::string duplicate_field(std::string_view name);
// "invalid length N, expected <expected>"
std::string invalid_length(std::size_t length, std::string_view expected);
// "unknown variant `X`, expected one of `A`, `B`, ..." (X as given, not escaped)
std::string unknown_variant(std::string_view name, std::span<const std::string_view> expected);

}  // namespace keltrin::json
