#include "app/run.h"

#include <fmt/format.h>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "app/commands.h"
#include "app/plugins.h"
#include "database/connection.h"
#include "logging/log.h"
#include "logging/pipeline.h"
#include "platform/etw_provider.h"
#include "platform/process_launch.h"
#include "shell/embedded_file.h"

namespace keltrin::app {
namespace {

void install_logging(shell::FrontEnd& front_end) {
  logging::PipelineOutputs outputs;
  outputs.out = front_end.console();
  // A second installation in the same process is discarded silently, as the pipeline is set up once.
  (void)logging::install(
      logging::build_pipeline(logging::read_logging_environment(), platform::system_etw_provider(), outputs));
}

// Builds the configuration on a thread with an 8 MiB stack and waits for it. A failure there is a
// broken build, not a user's mistake, so it ends the process like a panic.
shell::AppContext build_configuration(const RunSeams& seams) {
  std::optional<Result<shell::AppContext>> built;
  std::string panicked;
  auto body = [&] {
    try {
      built.emplace(seams.build_context ? seams.build_context()
                                        : shell::create_app_context(embedded::page_files()));
    } catch (const std::exception& error) {
      panicked = error.what();
    } catch (...) {
      panicked = "unknown exception";
    }
  };
  auto spawn = seams.spawn ? seams.spawn : util::spawn_thread;
  auto thread = spawn(util::StackSize::k8MiB, body);
  if (!thread) panic(fmt::format("unable to create thread with 8MiB stack: {}", thread.error()));
  thread->join();
  if (built && !*built) panicked = built->error();
  if (!built || !*built)
    panic(fmt::format("creating the generated application context panicked: {}", panicked));
  return std::move(**built);
}

}  // namespace

Result<void> run(shell::FrontEnd& front_end, StartupOptions options, RunSeams seams) {
  install_logging(front_end);

  // The library the start-up hook opened, if it did, for the end of the event loop to close.
  auto library = std::make_shared<std::shared_ptr<database::Database>>();
  shell::ShellBuilder builder;
  builder.plugin(make_process_plugin())
      .plugin(make_shell_open_plugin())
      .plugin(make_updater_plugin())
      // Whatever setup meets, the application goes on: the hook always reports success.
      .setup([options = std::move(options), library](shell::AppHandle app) -> Result<void> {
        setup(app, options);
        *library = app.state<database::Database>();
        return {};
      })
      .invoke_handler(std::make_unique<CommandDispatcher>());

  shell::AppContext context = build_configuration(seams);
  auto ended = front_end.run_event_loop(std::move(builder), std::move(context));
  // Closing the library folds SQLite's write-ahead log into keltrin.db and removes it, so that the
  // file alone holds every macro once the program has quit: a copy of it is the whole library, and
  // a backup put in its place is not overwritten by an old log at the next start.
  if (*library) (*library)->close();
  return ended;
}

int main_entry(shell::FrontEnd& front_end, StartupOptions options, RunSeams seams) {
  auto result = run(front_end, std::move(options), std::move(seams));
  // The process ends once this returns (the window was closed, the input ended, the shell failed).
  platform::prepare_for_exit();
  if (!result) {
    LOG_ERROR("Keltrin", "failed to run application: {}", result.error());
    return 1;
  }
  return 0;
}

}  // namespace keltrin::app
