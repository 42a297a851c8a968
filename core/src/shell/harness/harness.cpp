#include "shell/harness/harness.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <utility>

#include "json/reader.h"
#include "json/writer.h"

namespace keltrin::shell::harness {
namespace {

void write_stdout_line(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

const json::Value* member(const json::Object& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &it->second;
}

}  // namespace

Result<Options> parse_options(const std::vector<std::string>& args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--data-dir") {
      if (i + 1 == args.size()) return Err("--data-dir needs a directory");
      options.data_dir = std::filesystem::path(args[++i]);
    } else {
      return Err("unknown argument `" + args[i] + "` (usage: keltrin-harness [--data-dir DIR])");
    }
  }
  return options;
}

logging::LineWriter HarnessFrontEnd::console() {
  return logging::write_stderr;
}

void HarnessFrontEnd::write(std::string line) {
  std::lock_guard lock(output_mutex_);
  output_(line);
}

void HarnessFrontEnd::reply(const json::Value& id, bool ok, std::string_view value_json) {
  std::string line = "{\"id\":";
  json::write_value(line, id);
  line += ok ? ",\"ok\":true,\"value\":" : ",\"ok\":false,\"error\":";
  line += value_json;
  line += '}';
  write(std::move(line));
}

void HarnessFrontEnd::emit(std::string_view event, const json::Value& payload) {
  emit_json_text(event, json::to_json(payload));
}

void HarnessFrontEnd::emit_json_text(std::string_view event, std::string_view payload_json) {
  std::string line = "{\"event\":";
  json::write_string(line, event);
  line += ",\"payload\":";
  line += payload_json;
  line += '}';
  write(std::move(line));
}

void HarnessFrontEnd::restart() {
  // A restart ends this process; the harness starts no new one, it tells its client and ends.
  write("{\"restart\":true}");
  std::_Exit(0);
}

void HarnessFrontEnd::handle_line(Shell& shell, std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const json::Value no_id;
  auto error = [&](const json::Value& id, std::string_view text) {
    std::string quoted;
    json::write_string(quoted, text);
    reply(id, false, quoted);
  };
  auto parsed = json::parse_value(line);
  if (!parsed) return error(no_id, parsed.error());
  if (parsed->kind() != json::Kind::Object) return error(no_id, "a request is a JSON object");
  const json::Object& request = parsed->as_object();
  const json::Value* id_member = member(request, "id");
  const json::Value id = id_member ? *id_member : json::Value();

  auto answer = [&](Result<std::string> outcome) {
    if (outcome) return reply(id, true, *outcome);
    error(id, outcome.error());
  };
  if (const json::Value* cmd = member(request, "cmd")) {
    if (cmd->kind() != json::Kind::String) return error(id, "\"cmd\" must be a string");
    const json::Value* args = member(request, "args");
    {
      std::lock_guard lock(pending_mutex_);
      ++pending_;
    }
    shell.invoke(InvokeRequest{cmd->as_string(), args ? *args : json::Value(json::Object{})},
                 [this, id](Reply answer) {
                   reply(id, answer.ok, answer.to_json());
                   std::lock_guard lock(pending_mutex_);
                   if (--pending_ == 0) pending_done_.notify_all();
                 });
    return;
  }
  if (const json::Value* hook = member(request, "hook")) return answer(push_hook_event(*hook));
  if (const json::Value* path = member(request, "foreground")) return answer(set_foreground(*path));
  if (const json::Value* log = member(request, "input_log")) {
    if (log->kind() != json::Kind::Bool || !log->as_bool()) return error(id, "\"input_log\" must be true");
    return answer(take_input_log());
  }
  error(id, "a request needs one of \"cmd\", \"hook\", \"foreground\" or \"input_log\"");
}

void HarnessFrontEnd::wait_for_replies() {
  std::unique_lock lock(pending_mutex_);
  pending_done_.wait(lock, [this] { return pending_ == 0; });
}

Result<void> HarnessFrontEnd::run_event_loop(ShellBuilder builder, AppContext context) {
  auto shell = builder.build(std::move(context), *this, *this);
  if (!shell) return Err(std::move(shell).error());
  auto set_up = (*shell)->run_setup();
  if (!set_up) return set_up;
  std::string line;
  while (std::getline(input_, line)) handle_line(**shell, line);
  wait_for_replies();
  // The shell, with its run time, stays alive until the process ends: detached threads (telemetry,
  // hook) still hold its handle.
  static Shell* const kept_for_the_process = shell->release();
  (void)kept_for_the_process;
  return {};
}

namespace {

// Refuses to run with the reason its arguments were refused.
class RefusingFrontEnd final : public FrontEnd {
 public:
  explicit RefusingFrontEnd(std::string reason) : reason_(std::move(reason)) {}
  logging::LineWriter console() override { return logging::write_stderr; }
  Result<void> run_event_loop(ShellBuilder, AppContext) override { return Err(reason_); }

 private:
  std::string reason_;
};

}  // namespace

FrontEnd& program_front_end(const Result<Options>& options) {
  if (!options) return *new RefusingFrontEnd(options.error());
  return *new HarnessFrontEnd(std::cin, write_stdout_line);
}

}  // namespace keltrin::shell::harness
