// run and the process entry: what they register, the exit codes, and the start-up hook's failure
// path (which starts no thread, so it can run inside the test process).
#include "app/run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_shell.h"
#include "app/plugins.h"
#include "json/writer.h"
#include "logging/log.h"

namespace keltrin::app {
namespace {

// Builds the shell as a window front end would, runs setup and records what it saw, instead of an
// event loop.
class RecordingFrontEnd final : public shell::FrontEnd {
 public:
  // Passes the recording events object as both front-end arguments of build, so replies and events
  // land in it.
  Result<void> run_event_loop(shell::ShellBuilder builder, shell::AppContext context) override {
    KELTRIN_TRY_ASSIGN(auto shell, builder.build(std::move(context), events, events));
    plugins = shell->plugin_names();
    setup_result = shell->run_setup();
    shell->invoke(shell::InvokeRequest{"list_scripts", json::Value(json::Object{})},
                  [this](shell::Reply reply) { list_reply = std::move(reply).take_json(); });
    // The reply comes from the run time; destroying the shell finishes its work first.
    shell.reset();
    // Returns whatever the test put in result; left default, main_entry returns 0, and set to an
    // Err it returns 1.
    return result;
  }

  testing::RecordingFrontEnd events;
  std::vector<std::string> plugins;
  // Starts as an error so a test can tell setup never ran apart from setup succeeding.
  Result<void> setup_result = Err("not run");
  std::string list_reply;
  Result<void> result;
};

// With the data directory under a regular file, opening the database fails. Even so, main_entry
// returns 0, setup succeeds, the update check runs and list_scripts answers with the JSON string
// "Database not initialized".
TEST(Run, RegistersThePluginsInOrderAndSetupAlwaysSucceeds) {
  testing::TempDir dir;
  // A file where the library's directory should be: the database cannot open.
  const auto blocked = dir.path() / "file";
  // blocked is a regular file, so blocked / "data" cannot be made into a directory.
  std::ofstream(blocked) << "not a directory";
  RecordingFrontEnd front_end;
  logging::CaptureSink sink;
  StartupOptions options;
  options.data_dir = blocked / "data";
  std::atomic<bool> update_checked{false};
  options.check_for_update = [&update_checked](shell::AppHandle) { update_checked = true; };
  EXPECT_EQ(main_entry(front_end, options), 0);
  EXPECT_TRUE(update_checked) << "the update check runs whether or not the library opens";
  // The expected names come from the factories themselves, in the order process, shell_open,
  // updater.
  const std::vector<std::string> in_order = {std::string(make_process_plugin()->name()),
                                             std::string(make_shell_open_plugin()->name()),
                                             std::string(make_updater_plugin()->name())};
  EXPECT_EQ(front_end.plugins, in_order);
  EXPECT_TRUE(front_end.setup_result.has_value());
  EXPECT_EQ(front_end.list_reply, "\"Database not initialized\"");
  const auto lines = sink.messages("keltrin_lib");
  // The first two keltrin_lib lines must be the opening message and the failure, and the success
  // line must not appear anywhere.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[setup] Opening database...");
  EXPECT_TRUE(lines[1].starts_with("Failed to initialize database: ")) << lines[1];
  for (const auto& line : lines) EXPECT_NE(line, "[setup] Database opened successfully");
}

// An error from the event loop makes main_entry return 1 and log one line under the "Keltrin"
// target.
TEST(Run, AFailingShellExitsWithOne) {
  testing::TempDir dir;
  std::ofstream(dir.path() / "file") << "x";
  RecordingFrontEnd front_end;
  front_end.result = Err("the window could not be created");
  logging::CaptureSink sink;
  StartupOptions options;
  options.data_dir = dir.path() / "file" / "data";
  options.check_for_update = nullptr;
  EXPECT_EQ(main_entry(front_end, options), 1);
  EXPECT_EQ(sink.messages("Keltrin"),
            std::vector<std::string>{"failed to run application: the window could not be created"});
}

class NeverRuns final : public shell::FrontEnd {
 public:
  Result<void> run_event_loop(shell::ShellBuilder, shell::AppContext) override { return {}; }
};

TEST(RunDeathTest, ConfigurationFailuresExitWith101) {
  // In the threadsafe style each death test re-runs the test binary in a child process, up to the
  // death statement.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  RunSeams broken;
  broken.build_context = []() -> Result<shell::AppContext> { return Err("bad embedded file"); };
  EXPECT_EXIT(
      {
        NeverRuns front_end;
        main_entry(front_end, {}, broken);
      },
      ::testing::ExitedWithCode(101),
      "creating the generated application context panicked: bad embedded file");

  RunSeams throwing;
  // A thrown exception gives the same "panicked" message as a returned Err, carrying the
  // exception's text.
  throwing.build_context = []() -> Result<shell::AppContext> { throw std::runtime_error("boom"); };
  EXPECT_EXIT(
      {
        NeverRuns front_end;
        main_entry(front_end, {}, throwing);
      },
      ::testing::ExitedWithCode(101), "creating the generated application context panicked: boom");

  RunSeams no_thread;
  // The spawn seam fails outright, and the message names the 8MiB stack asked for.
  no_thread.spawn = [](util::StackSize, std::move_only_function<void()>) -> Result<util::Thread> {
    return Err("Resource temporarily unavailable");
  };
  EXPECT_EXIT(
      {
        NeverRuns front_end;
        main_entry(front_end, {}, no_thread);
      },
      ::testing::ExitedWithCode(101),
      "unable to create thread with 8MiB stack: Resource temporarily unavailable");
}

TEST(Run, TheConfigurationIsBuiltOnAn8MiBThread) {
  util::StackSize asked{};
  RunSeams seams;
  // Records the requested stack size and then spawns a real thread, so main_entry still runs its
  // configuration step and returns 0.
  seams.spawn = [&asked](util::StackSize stack, std::move_only_function<void()> body) {
    asked = stack;
    return util::spawn_thread(stack, std::move(body));
  };
  NeverRuns front_end;
  EXPECT_EQ(main_entry(front_end, {}, seams), 0);
  EXPECT_EQ(asked, util::StackSize::k8MiB);
}

}  // namespace
}  // namespace keltrin::app
