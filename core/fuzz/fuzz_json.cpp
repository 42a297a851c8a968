// The JSON reader and writer: any input is either refused with a positioned message or parsed into a
// value whose compact text reads back to the same value and the same text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "json/reader.h"
#include "json/writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace keltrin;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = json::parse_value(text);
  if (!value) {
    fuzz::require(value.error().find(" at line ") != std::string::npos, "refusal carries a position", text);
    return 0;
  }
  std::string written = json::to_json(*value);
  auto again = json::parse_value(written);
  fuzz::require(again.has_value(), "written text reads back", text);
  fuzz::require(*again == *value, "read-back value is equal", text);
  fuzz::require(json::to_json(*again) == written, "writing is stable", text);
  return 0;
}
