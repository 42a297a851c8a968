// The command dispatcher: the one command handler the application registers with the shell.
//
// `handle_invoke` selects a command by the exact, case-sensitive name. Five commands are answered at
// once on the thread that delivers calls (ping, set_active_macro, update_safety_settings,
// get_permissions_state, restart_app); the thirteen library commands become tasks on the shell's
// asynchronous run time, whose repository work runs on its blocking pool. Any other name is left to
// the shell, which answers "Command <name> not found".
//
// Library commands reach the database in the order they arrived: each takes its place in the
// dispatcher's OperationQueue when it is delivered, before its task starts.
//
// Thread safety: handle_invoke is called on the shell's event-loop thread only. The tasks it starts
// run on the run time's threads and reply from there.
#pragma once

#include <memory>
#include <string_view>

#include "app/log_target.h"
#include "app/operation_queue.h"
#include "json/value.h"
#include "shell/invoke.h"
#include "util/result.h"

namespace keltrin::app {

class CommandDispatcher final : public shell::CommandHandler {
 public:
  bool handle_invoke(shell::Invoke& invoke) override;

 private:
  std::shared_ptr<OperationQueue> database_order_ = std::make_shared<OperationQueue>();
};

// Argument decoders for the plain kinds, with the reader's wording for a value of the wrong type.
Result<std::string> decode_text(const json::Value& value);
Result<bool> decode_flag(const json::Value& value);

// Replies a record or list given as compact JSON text; the text is handed on, not copied.
void resolve_json_text(shell::Invoke& invoke, std::string text);

// The five commands answered on the delivering thread; false for any other name.
bool handle_sync_command(shell::Invoke& invoke);
// Starts one of the thirteen library commands as a task; false for any other name.
bool start_database_command(shell::Invoke& invoke, const std::shared_ptr<OperationQueue>& order);

}  // namespace keltrin::app
