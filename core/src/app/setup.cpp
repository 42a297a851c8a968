/*
 * Runs start-up on the event-loop thread and bridges the engine and the hook thread to the page:
 * each page event passes through emit_json_event, which parses the payload before emitting the
 * text unchanged. The Database is registered as shared state only after it opens, and every later
 * step depends on that open succeeding, from the telemetry channel to the hook thread.
 */
#include "app/setup.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/log_target.h"
#include "database/connection.h"
#include "hook_capture/hook_thread.h"
#include "json/reader.h"
#include "logging/log.h"
#include "macro_engine/engine.h"
#include "macro_engine/telemetry.h"
#include "platform/known_folders.h"
#include "util/channel.h"
#include "util/thread.h"

namespace keltrin::app {
namespace {

class TelemetryToPage final : public macro_engine::TelemetryEmitter {
 public:
  explicit TelemetryToPage(shell::AppHandle app) : app_(app) {}
  Result<void> emit(std::string_view event_name, std::string_view json_payload) override {
    return emit_json_event(app_, event_name, json_payload);
  }

 private:
  shell::AppHandle app_;
};

class HookEventsToPage final : public hook_capture::UiEvents {
 public:
  explicit HookEventsToPage(shell::AppHandle app) : app_(app) {}
  bool emit(std::string_view event, std::string_view payload_json) override {
    // The hook side only learns whether the event went out; the error text is dropped.
    return emit_json_event(app_, event, payload_json).has_value();
  }

 private:
  shell::AppHandle app_;
};

Result<database::Database> open_library(const shell::AppHandle& app, const StartupOptions& options) {
  // An explicit data folder takes precedence over the known-folder lookup under the application
  // identifier.
  if (options.data_dir) return database::open_database_in(*options.data_dir);
  return database::open_database(platform::system_known_folders(), app.context().config.identity.identifier);
}

// A thread that cannot be started is a broken invariant of start-up: the program ends.
void spawn_or_panic(std::function<void()> body) {
  auto started = util::spawn_detached(util::StackSize::k2MiB, std::move(body));
  if (!started) panic(started.error());
}

}  // namespace

Result<void> emit_json_event(const shell::AppHandle& app, std::string_view event,
                             std::string_view payload_json) {
  // The payload is checked before it goes out, but sent as written: its members keep their order.
  KELTRIN_TRY(json::parse_value(payload_json));
  app.emit_json_text(event, payload_json);
  return {};
}

void setup(shell::AppHandle app, const StartupOptions& options) {
  if (options.check_for_update) {
    // The check runs as its own task and is started before the open, so a slow or failing database
    // neither delays nor prevents it.
    app.runtime().spawn([app, check = options.check_for_update] { check(app); });
  }

  LOG_INFO(kLogTarget, "[setup] Opening database...");
  auto db = open_library(app, options);
  if (!db) {
    LOG_ERROR(kLogTarget, "Failed to initialize database: {}", db.error());
    return;
  }
  LOG_INFO(kLogTarget, "[setup] Database opened successfully");
  app.manage(std::make_shared<database::Database>(std::move(*db)));

  auto [sender, receiver] = util::make_channel<macro_engine::TelemetryEvent>();
  macro_engine::set_telemetry_sender(std::move(sender));
  // The receiver is moved into a shared_ptr because the thread body is stored in a std::function,
  // whose target must be copyable.
  auto telemetry_events = std::make_shared<util::Receiver<macro_engine::TelemetryEvent>>(std::move(receiver));
  spawn_or_panic([app, telemetry_events] {
    TelemetryToPage page(app);
    macro_engine::forward_telemetry(page, std::move(*telemetry_events));
  });

  macro_engine::start_engine();

  spawn_or_panic([app] {
    HookEventsToPage page(app);
    hook_capture::run_hook_capture(page);
  });
}

void panic(std::string_view message) {
  std::string line = fmt::format("{}\n", message);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  // The line is written and flushed by hand first, because _Exit runs no destructors or atexit
  // handlers.
  std::_Exit(101);
}

}  // namespace keltrin::app
