// The text-path record decoders, checked against the value path: where the text parses and names no
// member twice, both paths must accept or refuse alike and produce equal records; what is accepted must
// survive encoding and decoding again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "json/reader.h"
#include "records/action.h"
#include "records/macro_script.h"

namespace {

using namespace keltrin;

// Runs one record type through both decoders: a text-path refusal must name a line, and when the
// input is comparable the value path must agree on acceptance and on the record. An accepted
// record is then encoded and must read back through the text path.
template <class T, class Parse, class Decode, class Encode>
void check(std::string_view text, const Result<json::Value>& value, bool comparable, Parse parse,
           Decode decode, Encode encode) {
  Result<T> from_text = parse(text);
  if (!from_text) {
    fuzz::require(from_text.error().find(" at line ") != std::string::npos, "text refusal carries a position",
                  text);
  }
  // Without comparable, value may hold an error, so decode dereferences it only here, where the
  // text is known to have parsed.
  if (comparable) {
    Result<T> from_value = decode(*value);
    fuzz::require(from_text.has_value() == from_value.has_value(), "both paths accept the same input", text);
    if (from_text) fuzz::require(*from_text == *from_value, "both paths produce the same record", text);
  }
  if (!from_text) return;
  // The round trip goes through parse again, the text path, rather than through decode.
  std::string written = encode(*from_text);
  auto back = parse(written);
  fuzz::require(back.has_value() && *back == *from_text, "encoded record reads back", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = json::parse_value(text);
  // The comparison is skipped for text that does not parse and for text whose objects repeat a
  // member name, where the two paths legitimately disagree.
  bool comparable = value && fuzz::unique_members(text, *value);
  check<records::ActionInner>(text, value, comparable, records::parse_action_inner,
                              records::decode_action_inner, records::encode_action_inner);
  check<records::MacroAction>(text, value, comparable, records::parse_macro_action,
                              records::decode_macro_action, records::encode_macro_action);
  check<records::MacroScript>(text, value, comparable, records::parse_macro_script,
                              records::decode_macro_script, records::encode_macro_script);
  // A trigger mode is encoded here as its name in double quotes, which makes it a JSON string.
  check<records::TriggerMode>(
      text, value, comparable, records::parse_trigger_mode, records::decode_trigger_mode,
      [](records::TriggerMode m) { return "\"" + std::string(records::trigger_mode_name(m)) + "\""; });
  (void)records::parse_mouse_move_relative_data(text);
  (void)records::parse_mouse_move_absolute_data(text);
  return 0;
}
