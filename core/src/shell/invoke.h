// The invoke: one call of the page into the core (a command, or a plugin operation), with the
// application handle it runs under and the one reply that goes back.
//
// A front end turns each call from the page into an Invoke and hands it to the Shell (shell.h). Bare
// names go to the application's CommandHandler; "plugin:<name>|<operation>" goes through the
// permission check to the registered Plugin of that name. The shell answers what nobody handles with
// "Command <name> not found".
//
// Replies are JSON values: a success value, or an error value (a JSON string holding a text for
// every error of the core and the shell). Exactly one reply goes back per invoke; a later one is
// dropped. Restarting the program replies nothing.
//
// Thread safety: an Invoke is moved between threads but used by one at a time. Its reply may be sent
// from any thread; the front end's resolver must accept that. AppHandle may be copied and used from
// any thread while the Shell lives.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>

#include "json/value.h"
#include "shell/app_context.h"
#include "shell/runtime.h"
#include "util/result.h"

namespace keltrin::shell {

// Delivers a core event to every listener of the page; implemented by each front end. Called from
// any thread.
class EventEmitter {
 public:
  virtual ~EventEmitter() = default;
  virtual void emit(std::string_view event, const json::Value& payload) = 0;
  // The same with the payload already written as compact JSON text, so that records keep their
  // members in declaration order (a json::Value object is ordered by key). Front ends that write
  // text to the page take it as it is; the default reads it back into a value.
  virtual void emit_json_text(std::string_view event, std::string_view payload_json);
};

// Restarts the program: a new instance starts and this process ends. The desktop front ends never
// return from it; a test front end may record the call and return.
class Restarter {
 public:
  virtual ~Restarter() = default;
  virtual void restart() = 0;
};

struct AppCore;

// The running application as commands and plugins see it. A non-owning handle: valid while the Shell
// that made it lives (in the program, until the process ends).
class AppHandle {
 public:
  explicit AppHandle(AppCore* core) : core_(core) {}

  const AppContext& context() const;
  Runtime& runtime() const;
  void emit(std::string_view event, const json::Value& payload) const;
  void emit_json_text(std::string_view event, std::string_view payload_json) const;
  // Runs the process's exit preparation (the engine lets go of held input), then the front end's
  // restart.
  void restart() const;

  // Registers what must happen once the program is closing (Shell::close), such as ending the calls
  // that wait on a slow server; it runs at once when the program is closing already.
  void on_close(std::function<void()> hook) const;

  // Registers shared application state, one value per type; false (and nothing changes) when a value
  // of this type is registered already.
  template <class T>
  bool manage(std::shared_ptr<T> value) const {
    return manage_erased(typeid(T), std::static_pointer_cast<void>(std::move(value)));
  }
  // The registered value of this type, or null.
  template <class T>
  std::shared_ptr<T> state() const {
    return std::static_pointer_cast<T>(state_erased(typeid(T)));
  }

 private:
  bool manage_erased(std::type_index type, std::shared_ptr<void> value) const;
  std::shared_ptr<void> state_erased(std::type_index type) const;

  AppCore* core_;
};

struct Reply {
  bool ok = false;
  json::Value value;
  // The reply as the command wrote it, compact JSON text, when it did: records keep their members in
  // declaration order there, which `value` (objects ordered by key) cannot; `value` is then null.
  // Empty otherwise. What goes to the page is this text when it is set, else `value` written out.
  std::string json_text;
  bool operator==(const Reply&) const = default;

  std::string to_json() const;
  // The same text, taking the command's own over instead of copying it: a library listing's reply
  // can be hundreds of megabytes.
  std::string take_json() &&;
};
using Resolver = std::function<void(Reply)>;

// One call from the page as a front end received it.
struct InvokeRequest {
  std::string command;  // "ping", "plugin:updater|check"
  json::Value args;     // normally an object keyed by the parameter names
  std::string window_label = "main";
  bool local_page = true;  // the invoking page is one of the application's own
};

// The most bytes one message from the page or from a client of the harness may hold (16 MiB; a
// macro of some 300,000 actions fits). A longer one is refused before it is read, with
// message_too_long_text, and the front end goes on: reading it would take many times its size in
// memory.
inline constexpr std::size_t kMessageLimit = std::size_t{16} << 20;
// "message refused: one message may hold at most 16777216 bytes (16 MiB)"
std::string message_too_long_text();

// "invalid args `<key>` for command `<command>`: <reason>"
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);
// "command <command> missing required key <key>"
std::string missing_key_text(std::string_view command, std::string_view key);

class Invoke {
 public:
  Invoke(InvokeRequest request, AppHandle app, Resolver resolver);

  const std::string& command() const { return request_.command; }
  const json::Value& args() const { return request_.args; }
  const std::string& window_label() const { return request_.window_label; }
  bool local_page() const { return request_.local_page; }
  const AppHandle& app() const { return app_; }

  void resolve(json::Value value) { send({true, std::move(value)}); }
  void reject(json::Value error) { send({false, std::move(error)}); }
  // Resolves with a value the command has written itself as compact JSON text (a record from its
  // encoder). The reply carries the text alone (its `value` stays null): reading a listing's text
  // back into values would cost many times its size.
  void resolve_json_text(std::string text);
  // Whether the reply has gone (always true for an invoke that was moved from).
  bool replied() const;

  // The argument under `key`, or null when it is missing (or the arguments are not an object).
  const json::Value* find_arg(std::string_view key) const;

  // The argument under `key` decoded by `decode` (returning Result<T>). When the key is missing or its
  // value does not decode, rejects the invoke with the invalid-args text and returns nullopt.
  template <class Decode>
  auto arg(std::string_view key, Decode&& decode)
      -> std::optional<std::remove_cvref_t<decltype(*decode(std::declval<const json::Value&>()))>> {
    const auto* value = find_arg(key);
    if (!value) {
      reject(invalid_args_text(key, command(), missing_key_text(command(), key)));
      return std::nullopt;
    }
    auto decoded = decode(*value);
    if (!decoded) {
      reject(invalid_args_text(key, command(), decoded.error()));
      return std::nullopt;
    }
    return std::move(*decoded);
  }

 private:
  struct ReplyState {
    Resolver resolver;
    std::atomic<bool> sent{false};
  };
  void send(Reply reply);

  InvokeRequest request_;
  AppHandle app_;
  std::shared_ptr<ReplyState> reply_;
};

// The application's handler of bare command names (its dispatcher). Called once per invoke on the
// thread that delivers calls (the event loop). Returns true when it took the invoke (it has replied,
// or a task it started will); false for a name it does not know, without replying.
class CommandHandler {
 public:
  virtual ~CommandHandler() = default;
  virtual bool handle_invoke(Invoke& invoke) = 0;
};

// A shell plugin, reached as "plugin:<name>|<operation>" once the permission check has passed.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Returns false for an operation it does not have, without replying; otherwise it replies, now or
  // later, from any thread.
  virtual bool invoke(std::string_view operation, Invoke& invoke) = 0;
  // Script the front end runs in every page before the page's own scripts; empty for none.
  virtual std::string_view init_script() const { return {}; }
};

}  // namespace keltrin::shell
