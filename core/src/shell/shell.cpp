/*
 * Holds the state shared behind every AppHandle in an AppCore: context, emitter, restarter, typed
 * state, close hooks and the runtime. ShellBuilder checks that plugin names are unique and
 * assembles a Shell. Shell::invoke sends application commands to the handler and
 * "plugin:<name>|<operation>" commands through the permission check to the named plugin. An Invoke
 * replies through a shared ReplyState whose flag lets only the first reply through. close runs the
 * registered hooks once, and any hook registered after that runs at once.
 */
#include "shell/shell.h"

#include <fmt/format.h>

#include "json/reader.h"
#include "json/writer.h"
#include "platform/process_launch.h"

namespace keltrin::shell {

struct AppCore {
  AppCore(AppContext context, EventEmitter& emitter, Restarter& restarter, Runtime::Options options)
      : context(std::move(context)), emitter(emitter), restarter(restarter), runtime(options) {}

  const AppContext context;
  EventEmitter& emitter;
  Restarter& restarter;
  std::mutex state_mutex;
  std::unordered_map<std::type_index, std::shared_ptr<void>> state;
  std::mutex close_mutex;
  std::vector<std::function<void()>> close_hooks;
  // Set by Shell::close under close_mutex. Once it is set, on_close runs new hooks immediately
  // instead of storing them.
  bool closing = false;
  // Last, so that it is destroyed first: its threads finish their work while the rest still stands.
  Runtime runtime;
};

const AppContext& AppHandle::context() const {
  return core_->context;
}
Runtime& AppHandle::runtime() const {
  return core_->runtime;
}
void AppHandle::emit(std::string_view event, const json::Value& payload) const {
  core_->emitter.emit(event, payload);
}

void AppHandle::emit_json_text(std::string_view event, std::string_view payload_json) const {
  core_->emitter.emit_json_text(event, payload_json);
}

void EventEmitter::emit_json_text(std::string_view event, std::string_view payload_json) {
  auto payload = json::parse_value(payload_json);
  if (payload) emit(event, *payload);
}

std::string Reply::to_json() const {
  // Prebuilt JSON text takes precedence over value. value is serialized only when no text was set.
  return json_text.empty() ? json::to_json(value) : json_text;
}

std::string Reply::take_json() && {
  return json_text.empty() ? json::to_json(value) : std::move(json_text);
}

void Invoke::resolve_json_text(std::string text) {
  // Sends already-serialized JSON as a successful reply, leaving value empty so to_json returns
  // the text unchanged.
  send(Reply{true, json::Value(), std::move(text)});
}
void AppHandle::restart() const {
  // Every restart ends this process: the front end's restart does not come back when it works.
  platform::prepare_for_exit();
  core_->restarter.restart();
}

void AppHandle::on_close(std::function<void()> hook) const {
  {
    std::lock_guard lock(core_->close_mutex);
    if (!core_->closing) {
      core_->close_hooks.push_back(std::move(hook));
      return;
    }
  }
  // Runs outside the lock, so a hook that itself calls on_close does not block on close_mutex.
  hook();
}

bool AppHandle::manage_erased(std::type_index type, std::shared_ptr<void> value) const {
  std::lock_guard lock(core_->state_mutex);
  // Only the first value stored for a type is kept. A later one returns false and is discarded.
  return core_->state.emplace(type, std::move(value)).second;
}

std::shared_ptr<void> AppHandle::state_erased(std::type_index type) const {
  std::lock_guard lock(core_->state_mutex);
  const auto it = core_->state.find(type);
  return it == core_->state.end() ? nullptr : it->second;
}

std::string message_too_long_text() {
  // Shifting by 20 turns the byte limit into whole MiB for the message.
  return fmt::format("message refused: one message may hold at most {} bytes ({} MiB)", kMessageLimit,
                     kMessageLimit >> 20);
}

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::string missing_key_text(std::string_view command, std::string_view key) {
  return fmt::format("command {} missing required key {}", command, key);
}

std::string not_found_text(std::string_view command) {
  return fmt::format("Command {} not found", command);
}

Invoke::Invoke(InvokeRequest request, AppHandle app, Resolver resolver)
    : request_(std::move(request)), app_(app), reply_(std::make_shared<ReplyState>()) {
  reply_->resolver = std::move(resolver);
}

bool Invoke::replied() const {
  return !reply_ || reply_->sent.load();
}

void Invoke::send(Reply reply) {
  // The exchange lets exactly one caller through, even across threads. Any later reply, or any
  // reply on an invoke without reply state, is dropped.
  if (!reply_ || reply_->sent.exchange(true)) return;
  reply_->resolver(std::move(reply));
}

const json::Value* Invoke::find_arg(std::string_view key) const {
  if (request_.args.kind() != json::Kind::Object) return nullptr;
  const auto& members = request_.args.as_object();
  // Arguments that are not a JSON object have no keys, so every lookup returns null.
  const auto it = members.find(std::string(key));
  return it == members.end() ? nullptr : &it->second;
}

ShellBuilder& ShellBuilder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

ShellBuilder& ShellBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

ShellBuilder& ShellBuilder::invoke_handler(std::unique_ptr<CommandHandler> handler) {
  handler_ = std::move(handler);
  return *this;
}

Result<std::unique_ptr<Shell>> ShellBuilder::build(AppContext context, EventEmitter& emitter,
                                                   Restarter& restarter, Runtime::Options runtime) {
  // Compares each plugin with every earlier one and fails on the first repeated name.
  for (std::size_t i = 0; i < plugins_.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (plugins_[i]->name() == plugins_[j]->name())
        return Err(fmt::format("plugin `{}` is registered twice", plugins_[i]->name()));
  std::unique_ptr<Shell> shell(new Shell());
  shell->core_ = std::make_unique<AppCore>(std::move(context), emitter, restarter, runtime);
  shell->plugins_ = std::move(plugins_);
  shell->setup_ = std::move(setup_);
  shell->handler_ = std::move(handler_);
  return shell;
}

Shell::~Shell() = default;

AppHandle Shell::app() const {
  return AppHandle(core_.get());
}

Result<void> Shell::run_setup() {
  return setup_ ? setup_(app()) : Result<void>{};
}

void Shell::close() {
  std::vector<std::function<void()>> hooks;
  {
    std::lock_guard lock(core_->close_mutex);
    if (core_->closing) return;
    core_->closing = true;
    // The hooks are taken out under the lock and run after it is released, so hooks may call
    // on_close or other locked members.
    hooks.swap(core_->close_hooks);
  }
  for (auto& hook : hooks) hook();
}

void Shell::invoke(InvokeRequest request, Resolver resolver) {
  constexpr std::string_view kPluginPrefix = "plugin:";
  Invoke invoke(std::move(request), app(), std::move(resolver));
  if (!invoke.command().starts_with(kPluginPrefix)) {
    // The permission set does not govern the application's own commands, but they change the library
    // and the armed macro: a page from a remote address that the web view was led to must not reach
    // them either.
    if (!invoke.local_page())
      return invoke.reject(fmt::format("{} is not allowed from a remote page", invoke.command()));
    // The handler may move the invoke into a task, so nothing of it is kept across the call.
    if (handler_ && handler_->handle_invoke(invoke)) return;
    return invoke.reject(not_found_text(invoke.command()));
  }
  // The command is copied because target, plugin_name and operation below are views into this
  // copy. For example, "plugin:process|exit" gives plugin "process" and operation "exit".
  const std::string name = invoke.command();
  const auto target = std::string_view(name).substr(kPluginPrefix.size());
  const auto bar = target.find('|');
  if (bar == std::string_view::npos) return invoke.reject(not_found_text(name));
  const auto plugin_name = target.substr(0, bar);
  const auto operation = target.substr(bar + 1);
  // Refused calls run nothing, not even a lookup in a plugin.
  auto allowed =
      core_->context.permissions.check(plugin_name, operation, invoke.window_label(), invoke.local_page());
  // Only commands that pass the check are looked up among the plugins.
  if (!allowed) return invoke.reject(std::move(allowed).error());
  for (const auto& plugin : plugins_)
    if (plugin->name() == plugin_name) {
      // A known plugin that does not handle the operation is reported the same way as an unknown
      // plugin.
      if (!plugin->invoke(operation, invoke)) invoke.reject(not_found_text(name));
      return;
    }
  invoke.reject(not_found_text(name));
}

std::vector<std::string> Shell::plugin_names() const {
  std::vector<std::string> names;
  for (const auto& plugin : plugins_) names.emplace_back(plugin->name());
  return names;
}

std::vector<std::string> Shell::init_scripts() const {
  std::vector<std::string> scripts;
  for (const auto& plugin : plugins_)
    if (!plugin->init_script().empty()) scripts.emplace_back(plugin->init_script());
  return scripts;
}

}  // namespace keltrin::shell
