#include "shell/harness/harness.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <utility>

#include "json/reader.h"
#include "json/writer.h"
#include "shell/channel.h"

namespace keltrin::shell::harness {
namespace {

void write_stdout_line(std::span<const std::string_view> pieces) {
  for (std::string_view piece : pieces) std::fwrite(piece.data(), 1, piece.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

json::Value* member(json::Object& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &it->second;
}

// The text of the request's "id" member as the line gives it (the last one, as the parsed request
// keeps the last), "null" when there is none: the id is echoed as it came, so that an integer
// beyond 64 bits or a number written with an exponent comes back unchanged rather than rewritten.
// `line` holds one JSON object, already read without a fault.
std::string id_text(std::string_view line) {
  json::Cursor cursor(line);
  std::string_view id = "null";
  std::string scratch;
  bool first = true;
  if (cursor.peek_token() != '{' || !cursor.enter()) return std::string(id);
  cursor.bump();
  for (;;) {
    auto key = cursor.next_key_view(first, scratch);
    if (!key || !*key) break;
    const bool is_id = **key == "id";
    if (!cursor.object_colon() || !cursor.peek_token()) break;
    const std::size_t start = cursor.here();
    if (!cursor.skip_value()) break;
    if (is_id) id = line.substr(start, cursor.here() - start);
  }
  return std::string(id);
}

}  // namespace

LineRead read_line(std::istream& input, std::string& line, std::size_t limit) {
  line.clear();
  bool any = false;
  bool too_long = false;
  auto keep = [&](const char* bytes, std::size_t count) {
    if (too_long) return;
    if (line.size() + count > limit) {
      too_long = true;
      line.clear();
      return;
    }
    line.append(bytes, count);
  };
  // getline into a buffer reads from the stream's own buffer in runs (with standard input not tied
  // to C's, see harness_main), where a character at a time would read a few megabytes a second.
  char chunk[16 * 1024];
  for (;;) {
    input.getline(chunk, sizeof chunk);
    const auto got = static_cast<std::size_t>(input.gcount());
    any = any || got > 0;
    if (input.good()) {
      keep(chunk, got - 1);  // the line feed was read, not stored
      break;
    }
    if (input.eof()) {
      keep(chunk, got);
      if (!any) return LineRead::kEnd;
      break;
    }
    // The chunk is full and the line goes on.
    input.clear();
    keep(chunk, got);
  }
  return too_long ? LineRead::kTooLong : LineRead::kLine;
}

namespace {

Result<std::chrono::milliseconds> parse_limit(std::string_view option, std::string_view text) {
  std::int64_t ms = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
  if (error != std::errc() || end != text.data() + text.size() || ms < 1)
    return Err(std::string(option) + " needs a whole number of milliseconds, not `" + std::string(text) +
               "`");
  return std::chrono::milliseconds(ms);
}

}  // namespace

Result<Options> parse_options(const std::vector<std::string>& args) {
  Options options;
  std::optional<std::string> endpoint;
  std::optional<std::string> pubkey;
  std::optional<std::chrono::milliseconds> check_limit;
  std::optional<std::chrono::milliseconds> stall_limit;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const bool has_value = i + 1 < args.size();
    if (args[i] == "--data-dir") {
      if (!has_value) return Err("--data-dir needs a directory");
      options.data_dir = std::filesystem::path(args[++i]);
    } else if (args[i] == "--update-endpoint") {
      if (!has_value) return Err("--update-endpoint needs an address");
      endpoint = args[++i];
    } else if (args[i] == "--update-pubkey") {
      if (!has_value) return Err("--update-pubkey needs a key");
      pubkey = args[++i];
    } else if (args[i] == "--update-check-limit" || args[i] == "--update-stall-limit") {
      if (!has_value) return Err(args[i] + " needs a number of milliseconds");
      KELTRIN_TRY_ASSIGN(const auto limit, parse_limit(args[i], args[i + 1]));
      (args[i] == "--update-check-limit" ? check_limit : stall_limit) = limit;
      ++i;
    } else {
      return Err("unknown argument `" + args[i] +
                 "` (usage: keltrin-harness [--data-dir DIR] [--update-endpoint URL --update-pubkey KEY "
                 "[--update-check-limit MS] [--update-stall-limit MS]])");
    }
  }
  // An endpoint checked against the build's placeholder key, or a key for the build's endpoint,
  // could never offer a test's package: refused rather than left to fail later.
  if (endpoint.has_value() != pubkey.has_value())
    return Err("--update-endpoint and --update-pubkey go together");
  // The build's updater keeps the bounds its users get.
  if (!endpoint && (check_limit || stall_limit))
    return Err("--update-check-limit and --update-stall-limit go with --update-endpoint");
  if (endpoint)
    options.updater = TestUpdater{std::move(*endpoint), std::move(*pubkey), check_limit, stall_limit};
  return options;
}

logging::LineWriter HarnessFrontEnd::console() {
  return logging::write_stderr;
}

void HarnessFrontEnd::write(std::initializer_list<std::string_view> pieces) {
  std::lock_guard lock(output_mutex_);
  output_(std::span<const std::string_view>(pieces.begin(), pieces.size()));
}

void HarnessFrontEnd::reply(std::string_view id, bool ok, std::string_view value_json) {
  write({"{\"id\":", id, ok ? ",\"ok\":true,\"value\":" : ",\"ok\":false,\"error\":", value_json, "}"});
}

void HarnessFrontEnd::emit(std::string_view event, const json::Value& payload) {
  emit_json_text(event, json::to_json(payload));
}

void HarnessFrontEnd::emit_json_text(std::string_view event, std::string_view payload_json) {
  // A channel's messages belong to the one call that passed it, never to listeners (as the window
  // delivers them): a line of their own, so that a client cannot mistake them for an event.
  if (const auto channel = channel_of(event)) {
    const std::string id = std::to_string(*channel);
    return write({"{\"channel\":", id, ",\"message\":", payload_json, "}"});
  }
  std::string name;
  json::write_string(name, event);
  write({"{\"event\":", name, ",\"payload\":", payload_json, "}"});
}

void HarnessFrontEnd::restart() {
  // A restart ends this process; the harness starts no new one, it tells its client and ends.
  write({"{\"restart\":true}"});
  std::_Exit(0);
}

void HarnessFrontEnd::handle_line(Shell& shell, std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  constexpr std::string_view no_id = "null";
  auto error = [&](std::string_view id, std::string_view text) {
    std::string quoted;
    json::write_string(quoted, text);
    reply(id, false, quoted);
  };
  auto parsed = json::parse_value(line);
  if (!parsed) return error(no_id, parsed.error());
  if (parsed->kind() != json::Kind::Object) return error(no_id, "a request is a JSON object");
  json::Object& request = parsed->as_object();
  const std::string id = member(request, "id") ? id_text(line) : std::string(no_id);

  auto answer = [&](Result<std::string> outcome) {
    if (outcome) return reply(id, true, *outcome);
    error(id, outcome.error());
  };
  if (const json::Value* cmd = member(request, "cmd")) {
    if (cmd->kind() != json::Kind::String) return error(id, "\"cmd\" must be a string");
    json::Value* args = member(request, "args");
    {
      std::lock_guard lock(pending_mutex_);
      ++pending_;
    }
    // The arguments are moved into the invoke: a save's script can be megabytes of values.
    shell.invoke(InvokeRequest{cmd->as_string(), args ? std::move(*args) : json::Value(json::Object{})},
                 [this, id](Reply answer) {
                   const bool ok = answer.ok;
                   const std::string text = std::move(answer).take_json();
                   reply(id, ok, text);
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
  if (updater_) {
    auto& config = context.config.updater;
    config.active = true;
    config.endpoints = {updater_->endpoint};
    config.pubkey = updater_->pubkey;
    config.allow_plain_http = true;
    config.description_limit = updater_->check_limit;
    config.download_stall_limit = updater_->stall_limit;
  }
  // The page's subscriptions and title get the window's answers. There is no window to title, and
  // every event goes to the client whoever listens, so neither is used further.
  builder.plugin(make_event_plugin(listeners_))
      .plugin(make_window_plugin(context.config.window.label, [](const std::string&) {}));
  KELTRIN_TRY_ASSIGN(auto shell, builder.build(std::move(context), *this, *this));
  auto set_up = shell->run_setup();
  if (!set_up) return set_up;
  std::string line;
  for (;;) {
    const LineRead read = read_line(input_, line, kMessageLimit);
    if (read == LineRead::kEnd) break;
    if (read == LineRead::kTooLong) {
      std::string quoted;
      json::write_string(quoted, message_too_long_text());
      reply("null", false, quoted);
      continue;
    }
    handle_line(*shell, line);
  }
  // Update calls held by a slow server end now rather than each at its bound.
  shell->close();
  wait_for_replies();
  // The shell, with its run time, stays alive until the process ends: detached threads (telemetry,
  // hook) still hold its handle.
  static Shell* const kept_for_the_process = shell.release();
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
  // Standard input gets a buffer of its own instead of going through C's a character at a time; the
  // harness reads it only through std::cin, so nothing is lost between the two.
  std::ios::sync_with_stdio(false);
  return *new HarnessFrontEnd(std::cin, write_stdout_line, options->updater);
}

}  // namespace keltrin::shell::harness
