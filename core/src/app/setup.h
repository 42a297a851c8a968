// The start-up hook: wires the process together once the shell's event loop starts.
//
// In this order: starts the update check as a detached task; opens and migrates the database; makes
// the Database shared application state; creates the telemetry channel and sets TELEMETRY_SENDER;
// starts the telemetry thread, the engine and the hook thread. When the database cannot be opened it
// logs "Failed to initialize database: <text>" and returns at once: nothing after the open happens,
// the library commands answer "Database not initialized" and hotkeys never fire.
//
// Thread safety: `setup` runs once per process, on the shell's event-loop thread, before any command
// is delivered. The threads it starts are detached and run until the process ends.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "app/update_check.h"
#include "shell/invoke.h"
#include "util/result.h"

namespace keltrin::app {

struct StartupOptions {
  // Where the library lives; none means the user's roaming application-data folder under the
  // application identifier.
  std::optional<std::filesystem::path> data_dir;
  // The start-up update check, started first of all as a detached task.
  std::function<void(shell::AppHandle)> check_for_update = app::check_for_update;
};

// Emits one core event to the page, its payload given as JSON text.
Result<void> emit_json_event(const shell::AppHandle& app, std::string_view event,
                             std::string_view payload_json);

void setup(shell::AppHandle app, const StartupOptions& options);

// Writes `message` on standard error and ends the process with exit code 101, as an unrecoverable
// failure of start-up does.
[[noreturn]] void panic(std::string_view message);

}  // namespace keltrin::app
