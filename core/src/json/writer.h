// Compact JSON writing (no white space anywhere) and the texts refusals use to name a value.
//
// Floats are written as the shortest decimal text that reads back as the same 64-bit value: plain
// decimal for decimal exponents -5 to 15 ("5.0", "0.00001", "1000000000000000.0"), otherwise
// d[.ddd]e±E ("1e-6", "1e+16"); NaN and infinities are written as null. Strings escape '"', '\\' and
// the control bytes below 0x20 (\b \f \n \r \t, else \u00xx in lower case); every other byte is raw.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json/value.h"

namespace keltrin::json {

// The float layout above without the null case (callers check finiteness).
std::string format_f64(double value);

void write_string(std::string& out, std::string_view text);
// A finite value as format_f64 lays it out, anything else as null.
void write_f64(std::string& out, double value);
void write_u64(std::string& out, std::uint64_t value);
void write_i64(std::string& out, std::int64_t value);
void write_value(std::string& out, const Value& value);
std::string to_json(const Value& value);

// How refusals name an offending value: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"...\"" (the decoded text escaped for display), "sequence", "map".
std::string describe(const Value& value);
std::string describe_string(std::string_view text);
std::string describe_float(double value);

}  // namespace keltrin::json
