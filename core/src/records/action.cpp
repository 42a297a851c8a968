#include "records/action.h"
namespace keltrin::records {
Result<ActionInner> parse_action_inner(std::string_view) {
  return Err("not implemented");
}
}  // namespace keltrin::records
