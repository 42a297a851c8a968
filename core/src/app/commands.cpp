#include "app/commands.h"

#include "json/messages.h"
#include "json/reader.h"
#include "json/writer.h"

namespace keltrin::app {

bool CommandDispatcher::handle_invoke(shell::Invoke& invoke) {
  return handle_sync_command(invoke) || start_database_command(invoke, database_order_);
}

Result<std::string> decode_text(const json::Value& value) {
  if (value.kind() != json::Kind::String) return Err(json::invalid_type(json::describe(value), "a string"));
  return value.as_string();
}

Result<bool> decode_flag(const json::Value& value) {
  if (value.kind() != json::Kind::Bool) return Err(json::invalid_type(json::describe(value), "a boolean"));
  return value.as_bool();
}

void resolve_json_text(shell::Invoke& invoke, std::string text) {
  // The records' own encoders wrote the text: it goes to the page as it stands, members in
  // declaration order.
  invoke.resolve_json_text(std::move(text));
}

}  // namespace keltrin::app
