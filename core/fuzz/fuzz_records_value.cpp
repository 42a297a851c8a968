// The value-path record decoders on any parsed input: refusals never crash, and every accepted record
// survives encoding, parsing and decoding again unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "json/reader.h"
#include "records/action.h"
#include "records/profile.h"
#include "records/safety.h"
#include "records/script.h"

namespace {

using namespace keltrin;

// Decodes one record type from the parsed value. A refusal ends the check; an accepted record is
// encoded, reparsed as JSON and decoded again, and must equal itself.
template <class T, class Decode, class Encode>
void check(std::string_view input, const json::Value& value, Decode decode, Encode encode) {
  Result<T> decoded = decode(value);
  if (!decoded) return;
  auto reparsed = json::parse_value(encode(*decoded));
  fuzz::require(reparsed.has_value(), "encoded record is JSON", input);
  // Equality uses the record type's operator==, so a field lost or changed in encoding fails here.
  Result<T> again = decode(*reparsed);
  fuzz::require(again.has_value() && *again == *decoded, "encoded record decodes to itself", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = json::parse_value(text);
  // Text that is not JSON gives the value decoders nothing to read.
  if (!value) return 0;
  // Each decoder sees the same value, whichever record shape the input resembles.
  check<records::Script>(text, *value, records::decode_script, records::encode_script);
  check<records::Action>(text, *value, records::decode_action, records::encode_action);
  check<records::ProfileData>(text, *value, records::decode_profile_data, records::encode_profile_data);
  check<records::ProfileMetadata>(text, *value, records::decode_profile_metadata,
                                  records::encode_profile_metadata);
  // A decoded script is written twice into a binary list. Whatever the encoding of the rest, the
  // list's first byte must be the count 2.
  if (auto script = records::decode_script(*value)) {
    auto bytes = records::encode_script_list_binary({*script, *script});
    fuzz::require(!bytes.empty() && bytes[0] == 2, "binary list starts with its count", text);
  }
  (void)records::decode_safety_settings(*value);
  (void)records::decode_script_actions(*value);
  return 0;
}
