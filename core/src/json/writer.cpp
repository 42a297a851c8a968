/*
 * Turns a json::Value into compact JSON text, and into the short names that refusals give to
 * values. write_value walks the value recursively, handing scalars to the typed writers; to_json
 * wraps it with a fresh buffer. format_f64 serves both write_f64 and describe_float, so a float
 * reads the same in output and in refusals. describe_string decodes UTF-8 and escapes by code
 * point, while write_string works byte by byte.
 */
#include "json/writer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "util/unicode.h"

namespace keltrin::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

std::string format_f64(double value) {
  // Zero is settled before formatting, and signbit keeps negative zero as "-0.0", which the
  // comparison value == 0 cannot tell apart.
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  // Shortest round-trip digits in scientific form, e.g. "-1.2345e+02"; we lay them out ourselves.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  (void)ec;
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  std::string out;
  if (sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  // The mantissa digits are gathered without the point: for 123.45, "1.2345e+02" gives digits
  // "12345".
  std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits.push_back(c);
  }
  // The exponent text keeps its sign and leading zero, "+02" or "-05", which atoi reads as 2 or
  // -5.
  int exponent = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());
  // Decimal exponents from -5 to 15 are laid out with no exponent; the rest fall through to the
  // scientific form below.
  if (exponent >= -5 && exponent <= 15) {
    if (exponent >= 0) {
      std::size_t int_len = static_cast<std::size_t>(exponent) + 1;
      if (digits.size() <= int_len) {
        // Too few digits for the integer part, so zeros pad it and ".0" follows: 5 ("5e+00") gives
        // "5.0", and 1e15 gives "1000000000000000.0".
        out.append(digits).append(int_len - digits.size(), '0').append(".0");
      } else {
        // There are more digits than int_len (exponent + 1), so the point goes among them: "12345"
        // with int_len 3 gives "123.45".
        out.append(digits, 0, int_len).append(".").append(digits, int_len);
      }
    } else {
      // A negative exponent needs -exponent - 1 zeros after "0.": for 1e-5 that is four zeros,
      // giving "0.00001".
      out.append("0.").append(static_cast<std::size_t>(-exponent - 1), '0').append(digits);
    }
    return out;
  }
  // The exponent is written without padding, so "1.5e-07" becomes "1.5e-7" and 1e16 becomes
  // "1e+16".
  out.push_back(digits[0]);
  if (digits.size() > 1) out.append(".").append(digits, 1);
  out.append(exponent < 0 ? "e-" : "e+").append(std::to_string(std::abs(exponent)));
  return out;
}

void write_string(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default:
        if (c < 0x20) {
          out.append("\\u00").push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

void write_f64(std::string& out, double value) {
  if (std::isfinite(value)) {
    out.append(format_f64(value));
  } else {
    out.append("null");
  }
}

void write_u64(std::string& out, std::uint64_t value) {
  out.append(std::to_string(value));
}
void write_i64(std::string& out, std::int64_t value) {
  out.append(std::to_string(value));
}

void write_value(std::string& out, const Value& value) {
  switch (value.kind()) {
    case Kind::Null:
      out.append("null");
      break;
    case Kind::Bool:
      out.append(value.as_bool() ? "true" : "false");
      break;
    case Kind::Unsigned:
      write_u64(out, value.as_unsigned());
      break;
    case Kind::Signed:
      write_i64(out, value.as_signed());
      break;
    case Kind::Float:
      write_f64(out, value.as_float());
      break;
    case Kind::String:
      write_string(out, value.as_string());
      break;
    case Kind::Array: {
      out.push_back('[');
      bool first = true;
      for (const Value& element : value.as_array()) {
        if (!first) out.push_back(',');
        first = false;
        write_value(out, element);
      }
      out.push_back(']');
      break;
    }
    case Kind::Object: {
      out.push_back('{');
      bool first = true;
      // Members come out in std::map order, the byte order of their names, so the output does not
      // depend on the order in which members were inserted.
      for (const auto& [name, member] : value.as_object()) {
        if (!first) out.push_back(',');
        first = false;
        write_string(out, name);
        out.push_back(':');
        write_value(out, member);
      }
      out.push_back('}');
      break;
    }
  }
}

std::string to_json(const Value& value) {
  std::string out;
  write_value(out, value);
  return out;
}

std::string describe_float(double value) {
  if (std::isnan(value)) return "floating point `NaN`";
  if (std::isinf(value)) return value < 0 ? "floating point `-inf`" : "floating point `inf`";
  return "floating point `" + format_f64(value) + "`";
}

std::string describe_string(std::string_view text) {
  // Display form of a text inside a refusal: control and invisible Latin-1 characters escaped as
  // \u{hex}, everything else as it is.
  std::string out = "string \"";
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    std::size_t len = util::decode_utf8(text, i, cp);
    // A byte that does not decode as UTF-8 is copied alone and unescaped, and decoding resumes at
    // the next byte.
    if (len == 0) {
      out.push_back(text[i++]);
      continue;
    }
    switch (cp) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      case 0:
        out.append("\\0");
        break;
      default:
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0xA0) || cp == 0xAD) {
          char buf[16];
          auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint32_t>(cp), 16);
          (void)ec;
          out.append("\\u{").append(buf, end).append("}");
        } else {
          out.append(text.substr(i, len));
        }
    }
    i += len;
  }
  out.push_back('"');
  return out;
}

std::string describe(const Value& value) {
  switch (value.kind()) {
    case Kind::Null:
      return "null";
    case Kind::Bool:
      return value.as_bool() ? "boolean `true`" : "boolean `false`";
    case Kind::Unsigned:
      return "integer `" + std::to_string(value.as_unsigned()) + "`";
    case Kind::Signed:
      return "integer `" + std::to_string(value.as_signed()) + "`";
    case Kind::Float:
      return describe_float(value.as_float());
    case Kind::String:
      return describe_string(value.as_string());
    case Kind::Array:
      return "sequence";
    case Kind::Object:
      return "map";
  }
  return "null";
}

}  // namespace keltrin::json
