// The thirteen library commands. Each call runs in three stages:
//   1. the invoke task (on a run-time worker) takes the arguments out of the invoke; the first that is
//      missing or does not decode is the reply, before any span or log line;
//   2. the command function, inside the command's INFO span, writes its DEBUG lines, looks up the
//      repository (whose lines therefore carry the span) and hands the operation over;
//   3. the blocking task (on the blocking pool, outside the span) calls the repository operation once
//      and logs a failure as "<command> error: <text>".
// The reply is the operation's value as JSON, or the error text as a JSON string.
#include <fmt/format.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/commands.h"
#include "app/repository_lookup.h"
#include "logging/log.h"
#include "platform/memory.h"
#include "records/profile.h"
#include "records/script.h"

namespace keltrin::app {
namespace {

using logging::Level;
using shell::Invoke;

// Nothing, for the operations that reply null.
struct Unit {};

// One command call on its way through the stages, owning the invoke and the call's place in the
// database order. A place not handed to an operation is given back when the call ends early.
class Call {
 public:
  Call(Invoke invoke, std::shared_ptr<OperationQueue> order)
      : invoke_(std::move(invoke)), order_(std::move(order)), ticket_(order_->take()) {}
  ~Call() { give_back(); }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  Invoke& invoke() { return invoke_; }
  void give_back() {
    if (!settled_) order_->release(ticket_);
    settled_ = true;
  }
  void submit(OperationQueue::Start start) {
    settled_ = true;
    order_->submit(ticket_, std::move(start));
  }

 private:
  Invoke invoke_;
  std::shared_ptr<OperationQueue> order_;
  OperationQueue::Ticket ticket_;
  bool settled_ = false;
};

using CallPtr = std::shared_ptr<Call>;

// Marks the database operation as finished when the blocking task ends, however it ends.
struct FinishOnExit {
  std::shared_ptr<OperationQueue::Done> done;
  ~FinishOnExit() { (*done)(); }
};

// Stage 3 and the reply: runs `operation` on the blocking pool once it is this call's turn.
template <class T>
void run_blocking(const CallPtr& call, std::string_view command, std::function<Result<T>()> operation,
                  std::function<void(Invoke&, T&)> reply) {
  call->submit([call, command, operation = std::move(operation),
                reply = std::move(reply)](OperationQueue::Done done) mutable {
    auto finished = std::make_shared<OperationQueue::Done>(std::move(done));
    call->invoke().app().runtime().template spawn_blocking<Result<T>>(
        [finished, command, operation]() -> Result<T> {
          FinishOnExit on_exit{finished};
          Result<T> result = operation();
          if (!result) LOG_ERROR(kLogTarget, "{} error: {}", command, result.error());
          return result;
        },
        [call, reply](Result<Result<T>> outcome) {
          Invoke& invoke = call->invoke();
          if (!outcome) return invoke.reject(fmt::format("Task join error: {}", outcome.error()));
          if (!*outcome) return invoke.reject(std::move(*outcome).error());
          reply(invoke, **outcome);
        });
  });
}

// Stage 2, the command function: inside the command's span, writes the command's own DEBUG lines,
// looks up the repository with `getter` (its lines fall inside the span) and hands `operation` over.
// A failed lookup is the reply, sent once the span is left, and the call's place is given back.
template <class T, class Repo, class Operation>
void command_function(const CallPtr& call, std::string_view command, std::vector<logging::Field> fields,
                      Result<Repo> (*getter)(const shell::AppHandle&), Operation operation,
                      std::function<void(Invoke&, T&)> reply, const std::function<void()>& debug_lines = {}) {
  std::optional<std::string> lookup_error;
  {
    logging::Span span(Level::Info, std::string(kLogTarget), std::string(command), std::move(fields));
    if (debug_lines) debug_lines();
    auto repo = getter(call->invoke().app());
    if (!repo) {
      lookup_error = std::move(repo).error();
    } else {
      // The repository handle is moved into the blocking task with the arguments.
      run_blocking<T>(
          call, command,
          [repo = std::move(*repo), operation = std::move(operation)]() mutable -> Result<T> {
            if constexpr (std::is_same_v<T, Unit>) {
              KELTRIN_TRY(operation(repo));
              return Unit{};
            } else {
              return operation(repo);
            }
          },
          std::move(reply));
    }
  }
  if (lookup_error) {
    call->give_back();
    call->invoke().reject(std::move(*lookup_error));
  }
}

void reply_null(Invoke& invoke, Unit&) {
  invoke.resolve(json::Value());
}

template <class T, class Encode>
std::function<void(Invoke&, std::vector<T>&)> reply_list(Encode encode) {
  return [encode](Invoke& invoke, std::vector<T>& items) {
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0) text += ',';
      text += encode(items[i]);
    }
    text += ']';
    resolve_json_text(invoke, std::move(text));
  };
}

template <class T, class Encode>
std::function<void(Invoke&, T&)> reply_record(Encode encode) {
  return [encode](Invoke& invoke, T& item) { resolve_json_text(invoke, encode(item)); };
}

// The listing commands build their reply text in the blocking task, one script at a time as the
// repository reads it: neither the list of scripts nor a second copy of the text is ever held. Each
// script is written into a small text that is reused, then appended to the reply, whose room grows
// as a large text (platform/memory.h).
void reply_text(Invoke& invoke, std::string& text) {
  resolve_json_text(invoke, std::move(text));
}

Result<std::string> list_scripts_text(const repository::ScriptRepo& repo) {
  std::string text = "[";
  std::string one;
  const auto append = [&](const records::Script& script) {
    one.assign(text.size() > 1 ? "," : "");
    records::append_script(one, script);
    platform::append_large(text, one);
  };
  KELTRIN_TRY(repo.list_each(append));
  text += ']';
  return text;
}

// The byte numbers' texts, so that writing a byte is one append.
struct ByteNumbers {
  char text[256][4];
  std::uint8_t length[256];
  ByteNumbers() : text{}, length{} {
    for (int b = 0; b < 256; ++b) {
      const std::string digits = std::to_string(b);
      digits.copy(text[b], digits.size());
      length[b] = static_cast<std::uint8_t>(digits.size());
    }
  }
};

// Each byte as "," and its number.
void append_numbers(std::string& text, const std::vector<std::uint8_t>& bytes) {
  static const ByteNumbers numbers;
  for (std::uint8_t byte : bytes) {
    text += ',';
    text.append(numbers.text[byte], numbers.length[byte]);
  }
}

// The binary list as its JSON array of byte numbers. The count, which comes first, is known only at
// the end; it is written then in front of the scripts' numbers.
Result<std::string> list_scripts_binary_text(const repository::ScriptRepo& repo) {
  std::string text = "[";
  std::string one;
  std::vector<std::uint8_t> bytes;
  std::uint64_t count = 0;
  const auto append = [&](const records::Script& script) {
    bytes.clear();
    records::append_script_binary(bytes, script);
    one.clear();
    append_numbers(one, bytes);
    platform::append_large(text, one);
    ++count;
  };
  KELTRIN_TRY(repo.list_each(append));
  bytes.clear();
  records::append_binary_count(bytes, count);
  std::string head;
  append_numbers(head, bytes);
  head[0] = '[';
  // Room first, so that the text moves within its own buffer.
  platform::reserve_large(text, text.size() + head.size() + 1);
  text.replace(0, 1, head);
  text += ']';
  return text;
}

void reply_names(Invoke& invoke, std::vector<std::string>& names) {
  json::Array texts;
  texts.reserve(names.size());
  for (std::string& name : names) texts.emplace_back(std::move(name));
  invoke.resolve(json::Value(std::move(texts)));
}

std::function<void()> invoked_line(std::string_view command) {
  return [command] { LOG_DEBUG(kLogTarget, "{} command invoked", command); };
}

void log_save_script_details(const records::Script& script) {
  LOG_DEBUG(kLogTarget, "save_script command invoked");
  if (!logging::enabled(Level::Debug, kLogTarget)) return;
  logging::write(Level::Debug, kLogTarget, "save_script details",
                 {logging::display("script_id", script.id), logging::display("script_name", script.name),
                  logging::number("actions_len", script.actions.size()),
                  logging::display("trigger_mode", script.trigger_mode)});
  if (script.folder) {
    logging::write(Level::Debug, kLogTarget, "save_script folder",
                   {logging::display("folder", *script.folder)});
  }
  if (script.trigger_hotkey) {
    logging::write(Level::Debug, kLogTarget, "save_script custom trigger",
                   {logging::display("trigger_hotkey", *script.trigger_hotkey)});
  } else {
    logging::write(Level::Debug, kLogTarget, "save_script using default trigger (no custom trigger set)");
  }
}

using records::ProfileData;
using records::ProfileMetadata;
using records::Script;
using repository::ProfileRepo;
using repository::ScriptRepo;

// Stage 1 of each command, the invoke task: its arguments in the order of their keys, then the
// command function.

void invoke_list_scripts(const CallPtr& call) {
  command_function<std::string>(call, "list_scripts", {}, get_script_repo, list_scripts_text, reply_text,
                                invoked_line("list_scripts"));
}

void invoke_list_scripts_binary(const CallPtr& call) {
  command_function<std::string>(call, "list_scripts_binary", {}, get_script_repo, list_scripts_binary_text,
                                reply_text, invoked_line("list_scripts_binary"));
}

void invoke_get_script(const CallPtr& call) {
  auto id = call->invoke().arg("id", decode_text);
  if (!id) return;
  command_function<Script>(
      call, "get_script", {logging::text("id", *id)}, get_script_repo,
      [id = *id](ScriptRepo& repo) { return repo.get(id); }, reply_record<Script>(records::encode_script));
}

void invoke_save_script(const CallPtr& call) {
  auto decoded = call->invoke().arg("script", records::decode_script);
  if (!decoded) return;
  // The script is moved into the blocking task, not copied.
  auto script = std::make_shared<Script>(std::move(*decoded));
  command_function<Unit>(
      call, "save_script", {}, get_script_repo, [script](ScriptRepo& repo) { return repo.save(*script); },
      reply_null, [script] { log_save_script_details(*script); });
}

void invoke_delete_script(const CallPtr& call) {
  auto id = call->invoke().arg("id", decode_text);
  if (!id) return;
  command_function<Unit>(
      call, "delete_script", {logging::text("id", *id)}, get_script_repo,
      [id = *id](ScriptRepo& repo) { return repo.remove(id); }, reply_null);
}

void invoke_list_folders(const CallPtr& call) {
  command_function<std::vector<std::string>>(
      call, "list_folders", {}, get_script_repo, [](ScriptRepo& repo) { return repo.list_folders(); },
      reply_names, invoked_line("list_folders"));
}

void invoke_save_folder(const CallPtr& call) {
  auto name = call->invoke().arg("name", decode_text);
  if (!name) return;
  command_function<Unit>(
      call, "save_folder", {logging::text("name", *name)}, get_script_repo,
      [name = *name](ScriptRepo& repo) { return repo.save_folder(name); }, reply_null);
}

void invoke_delete_folder(const CallPtr& call) {
  auto name = call->invoke().arg("name", decode_text);
  if (!name) return;
  command_function<Unit>(
      call, "delete_folder", {logging::text("name", *name)}, get_script_repo,
      [name = *name](ScriptRepo& repo) { return repo.delete_folder(name); }, reply_null);
}

void invoke_rename_folder(const CallPtr& call) {
  auto old_name = call->invoke().arg("oldName", decode_text);
  if (!old_name) return;
  auto new_name = call->invoke().arg("newName", decode_text);
  if (!new_name) return;
  command_function<Unit>(
      call, "rename_folder", {logging::text("old_name", *old_name), logging::text("new_name", *new_name)},
      get_script_repo,
      [old_name = *old_name, new_name = *new_name](ScriptRepo& repo) {
        return repo.rename_folder(old_name, new_name);
      },
      reply_null);
}

void invoke_list_profiles(const CallPtr& call) {
  command_function<std::vector<ProfileMetadata>>(
      call, "list_profiles", {}, get_repo, [](ProfileRepo& repo) { return repo.list(); },
      reply_list<ProfileMetadata>(records::encode_profile_metadata));
}

void invoke_get_profile(const CallPtr& call) {
  auto id = call->invoke().arg("id", decode_text);
  if (!id) return;
  command_function<ProfileData>(
      call, "get_profile", {logging::text("id", *id)}, get_repo,
      [id = *id](ProfileRepo& repo) { return repo.get(id); },
      reply_record<ProfileData>(records::encode_profile_data));
}

void invoke_save_profile(const CallPtr& call) {
  auto decoded = call->invoke().arg("profile", records::decode_profile_data);
  if (!decoded) return;
  auto profile = std::make_shared<ProfileData>(std::move(*decoded));
  command_function<Unit>(
      call, "save_profile", {}, get_repo, [profile](ProfileRepo& repo) { return repo.save(*profile); },
      reply_null);
}

void invoke_delete_profile(const CallPtr& call) {
  auto id = call->invoke().arg("id", decode_text);
  if (!id) return;
  command_function<Unit>(
      call, "delete_profile", {logging::text("id", *id)}, get_repo,
      [id = *id](ProfileRepo& repo) { return repo.remove(id); }, reply_null);
}

using InvokeTask = void (*)(const CallPtr&);

struct DatabaseCommand {
  std::string_view name;
  InvokeTask task;
};

constexpr DatabaseCommand kDatabaseCommands[] = {
    {"list_scripts", invoke_list_scripts},     {"list_scripts_binary", invoke_list_scripts_binary},
    {"get_script", invoke_get_script},         {"save_script", invoke_save_script},
    {"delete_script", invoke_delete_script},   {"list_folders", invoke_list_folders},
    {"save_folder", invoke_save_folder},       {"delete_folder", invoke_delete_folder},
    {"rename_folder", invoke_rename_folder},   {"list_profiles", invoke_list_profiles},
    {"get_profile", invoke_get_profile},       {"save_profile", invoke_save_profile},
    {"delete_profile", invoke_delete_profile},
};

}  // namespace

bool start_database_command(Invoke& invoke, const std::shared_ptr<OperationQueue>& order) {
  for (const DatabaseCommand& command : kDatabaseCommands) {
    if (invoke.command() != command.name) continue;
    // The place in the database order is taken here, on the delivering thread, so it is the order
    // of arrival.
    auto call = std::make_shared<Call>(std::move(invoke), order);
    shell::Runtime& runtime = call->invoke().app().runtime();
    runtime.spawn([call, task = command.task] { task(call); });
    return true;
  }
  return false;
}

}  // namespace keltrin::app
