#include "json/reader.h"
namespace keltrin::json {
Result<Value> parse_value(std::string_view) {
  return Err("not implemented");
}
}  // namespace keltrin::json
