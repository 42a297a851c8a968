/*
 * Stores a non-negative signed integer with the unsigned kind.
 */
#include "json/value.h"

namespace keltrin::json {

Value::Value(std::int64_t i) {
  if (i >= 0) {
    data_ = static_cast<std::uint64_t>(i);
  } else {
    data_ = i;
  }
}

}  // namespace keltrin::json
