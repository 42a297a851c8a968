/*
 * Runs the shell's command routing end to end on a shell that SetUp builds fresh for each test
 * from the embedded page files and a recording front end. Commands go through Shell::invoke, and
 * each test compares the Reply it gets against the expected text. Bare names reach FakeHandler,
 * which records every name in `handled` and returns false for names it does not know. Commands of
 * the form "plugin:<name>|<op>" first pass a permission check on the window label and on whether
 * the page is local, and only then reach a FakePlugin, which records the call in `plugin_calls`.
 * Further tests cover Invoke's single reply, setup events, restart, managed state, close hooks and
 * the builder's plugin-name checks.
 */
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "shell/app_context.h"
#include "shell/shell.h"
#include "support/recording_front_end.h"

namespace keltrin::shell {
namespace {

using testing::RecordingFrontEnd;

// Decoder passed to Invoke::arg. It refuses every kind but Bool, and its text is what the
// invalid-args test expects after the "invalid args `flag` for command `flag`: " prefix. A string
// such as "true" therefore fails here.
Result<bool> decode_bool(const json::Value& value) {
  if (value.kind() != json::Kind::Bool) return Err("expected a boolean");
  return value.as_bool();
}

// Knows "ping", "flag" (one bool argument, echoed), "later" (replies from a runtime task) and
// "restart" (restarts through the handle, replying nothing).
class FakeHandler final : public CommandHandler {
 public:
  // Keeps a reference to the fixture's `handled`. The fixture declares that vector before `shell`,
  // so it is destroyed after the shell that owns this handler.
  explicit FakeHandler(std::vector<std::string>& seen) : seen_(seen) {}
  bool handle_invoke(Invoke& invoke) override {
    // Records the name before routing on it, including names that end as not found. The routing
    // test relies on this to show that "Ping", "" and "plugin" reached the handler.
    seen_.push_back(invoke.command());
    if (invoke.command() == "ping") {
      invoke.resolve("pong");
    } else if (invoke.command() == "flag") {
      // Resolves only when the key is present and decodes. This branch still returns true
      // otherwise, so the invalid-args reply the tests expect does not come from this line.
      if (auto flag = invoke.arg("flag", decode_bool)) invoke.resolve(*flag);
    } else if (invoke.command() == "later") {
      auto& runtime = invoke.app().runtime();
      // Moving the Invoke into the task sends the reply from a runtime worker after handle_invoke
      // has returned. That is why the fixture's call waits on a future instead of reading the
      // reply on return.
      runtime.spawn([task = std::move(invoke)]() mutable { task.resolve("done"); });
    } else if (invoke.command() == "restart") {
      // Restart sends no reply. The setup test checks that the front end counts one restart and
      // that the reply callback never runs.
      invoke.app().restart();
    } else {
      // False marks the command as unhandled, and the shell then answers "Command <name> not
      // found".
      return false;
    }
    return true;
  }

 private:
  std::vector<std::string>& seen_;
};

// Plugin that knows only the operation "check". It logs "<name>|check" into the shared vector and
// resolves with null. Any other operation returns false, which the shell reports as "Command ...
// not found".
class FakePlugin final : public Plugin {
 public:
  FakePlugin(std::string name, std::vector<std::string>& calls) : name_(std::move(name)), calls_(calls) {}
  std::string_view name() const override { return name_; }
  // `operation` is the text after "|". For "plugin:updater|check", the registered "updater" plugin
  // receives "check" and logs "updater|check".
  bool invoke(std::string_view operation, Invoke& invoke) override {
    if (operation != "check") return false;
    calls_.push_back(name_ + "|" + std::string(operation));
    invoke.resolve(nullptr);
    return true;
  }

 private:
  std::string name_;
  std::vector<std::string>& calls_;
};

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The context is moved into build below, so each test gets its own context and shell.
    auto context = create_app_context(embedded::page_files());
    ASSERT_TRUE(context) << context.error();
    ShellBuilder builder;
    // Registers two plugins and one bare-name handler. The same RecordingFrontEnd fills both of
    // build's front-end parameters, and the options ask for 2 workers and 1 blocking thread.
    builder.plugin(std::make_unique<FakePlugin>("updater", plugin_calls))
        .plugin(std::make_unique<FakePlugin>("window", plugin_calls))
        .setup([this](AppHandle app) {
          // Counts runs and emits "ready" with true. The setup test expects exactly one run and
          // one recorded event after run_setup.
          ++setups;
          app.emit("ready", json::Value(true));
          return Result<void>{};
        })
        .invoke_handler(std::make_unique<FakeHandler>(handled));
    auto built =
        builder.build(std::move(*context), front_end, front_end, {.workers = 2, .blocking_threads = 1});
    ASSERT_TRUE(built) << built.error();
    shell = std::move(*built);
  }

  // Invokes and waits for the reply (every reply in these tests comes within moments).
  Reply call(std::string command, json::Value args = json::Object{}, std::string label = "main",
             bool local = true) {
    // The promise is shared so that a reply arriving after the 10 s wait has given up still has a
    // live promise to fill.
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    // Only the first reply sets the promise. A second set_value would throw std::future_error on
    // whichever thread replied, so any later reply is dropped here.
    auto count = std::make_shared<std::atomic<int>>(0);
    shell->invoke({std::move(command), std::move(args), std::move(label), local},
                  [promise, count](Reply reply) {
                    if (count->fetch_add(1) == 0) promise->set_value(std::move(reply));
                  });
    // The wait is bounded at 10 s. On timeout the expectation fails, but future.get() below still
    // blocks until some reply arrives.
    EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    return future.get();
  }

  // A refused or unknown command comes back as ok=false, with the message string as the value.
  static Reply error(std::string text) { return {false, json::Value(std::move(text))}; }

  RecordingFrontEnd front_end;
  // `handled` collects every bare name the handler saw. `plugin_calls` collects each
  // "<plugin>|<op>" a FakePlugin ran.
  std::vector<std::string> handled, plugin_calls;
  int setups = 0;
  // Declared last, so it is destroyed first, before the vectors and the front end that its handler
  // and plugins refer to.
  std::unique_ptr<Shell> shell;
};

// Names match exactly: "Ping" differs from "ping". The empty name leaves two spaces in "Command
// not found", and a bare "plugin" without the colon form goes to the handler.
TEST_F(ShellTest, RoutesBareNamesToTheHandlerAndAnswersUnknownOnes) {
  const struct {
    const char* command;
    Reply reply;
  } cases[] = {
      {"ping", {true, "pong"}},
      {"later", {true, "done"}},
      {"Ping", error("Command Ping not found")},
      {"", error("Command  not found")},
      {"plugin", error("Command plugin not found")},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.command), c.reply) << c.command;
  EXPECT_EQ(handled, (std::vector<std::string>{"ping", "later", "Ping", "", "plugin"}));

  // A remote page reaches no command at all.
  EXPECT_EQ(call("ping", json::Object{}, "main", false), error("ping is not allowed from a remote page"));
  EXPECT_EQ(handled.size(), 5u);
}

// Extra keys ("other") are ignored, and null args count the same as an object missing the key. A
// string "true" fails in decode_bool with that decoder's text.
TEST_F(ShellTest, ArgumentsThatAreMissingOrDoNotDecodeGetTheInvalidArgsText) {
  const struct {
    json::Value args;
    Reply reply;
  } cases[] = {
      {json::Object{{"flag", true}, {"other", 1}}, {true, true}},
      {json::Object{},
       error("invalid args `flag` for command `flag`: command flag missing required key flag")},
      {json::Value(nullptr),
       error("invalid args `flag` for command `flag`: command flag missing required key flag")},
      {json::Object{{"flag", "true"}}, error("invalid args `flag` for command `flag`: expected a boolean")},
  };
  for (const auto& c : cases) EXPECT_EQ(call("flag", c.args), c.reply);
}

// The label "other" and remote pages are refused for a granted operation. window|create and
// shell|execute are refused even though a plugin named "window" exists. Granted names that reach
// no plugin operation, and "plugin:updater" with no operation, end as not found, while "plugin:|"
// is refused.
TEST_F(ShellTest, PluginOperationsPassThePermissionCheckFirst) {
  const struct {
    const char* command;
    const char* label;
    bool local;
    Reply reply;
  } cases[] = {
      {"plugin:updater|check", "main", true, {true, nullptr}},
      {"plugin:updater|check", "other", true, error("plugin:updater|check is not allowed in window `other`")},
      {"plugin:updater|check", "main", false,
       error("plugin:updater|check is not allowed from a remote page")},
      {"plugin:window|create", "main", true, error("plugin:window|create is not allowed")},
      {"plugin:shell|execute", "main", true, error("plugin:shell|execute is not allowed")},
      // Granted, but the plugin has no such operation, or no such plugin is registered.
      {"plugin:updater|install", "main", true, error("Command plugin:updater|install not found")},
      {"plugin:opener|open_url", "main", true, error("Command plugin:opener|open_url not found")},
      {"plugin:updater", "main", true, error("Command plugin:updater not found")},
      {"plugin:|", "main", true, error("plugin:| is not allowed")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(call(c.command, json::Object{}, c.label, c.local), c.reply) << c.command;
  // Only the permitted call reached a plugin; bare-name handling never saw plugin calls.
  EXPECT_EQ(plugin_calls, std::vector<std::string>{"updater|check"});
  EXPECT_TRUE(handled.empty());
}

TEST_F(ShellTest, ExactlyOneReplyReachesTheFrontEnd) {
  std::vector<Reply> replies;
  InvokeRequest request{"ping", json::Object{}};
  // An Invoke built directly, outside the shell, with a callback that collects every reply it is
  // handed.
  Invoke invoke(request, shell->app(), [&replies](Reply reply) { replies.push_back(std::move(reply)); });
  EXPECT_FALSE(invoke.replied());
  // resolve wins and the later reject sends nothing. replied() turns true after the first reply.
  invoke.resolve("first");
  invoke.reject("second");
  EXPECT_TRUE(invoke.replied());
  // The moved-to Invoke keeps the replied state, so its resolve("third") is dropped as well.
  Invoke moved = std::move(invoke);
  moved.resolve("third");
  EXPECT_EQ(replies, (std::vector<Reply>{{true, "first"}}));
}

TEST_F(ShellTest, SetupEventsRestartAndSharedState) {
  ASSERT_TRUE(shell->run_setup());
  EXPECT_EQ(setups, 1);
  const auto events = front_end.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "ready");

  std::vector<Reply> replies;
  // Not sent through call, because restart replies nothing. The restart count is checked as soon
  // as invoke returns, so the restart has already reached the front end by then.
  shell->invoke({"restart", json::Object{}}, [&replies](Reply reply) { replies.push_back(reply); });
  EXPECT_EQ(front_end.restarts, 1);
  EXPECT_TRUE(replies.empty());

  const auto app = shell->app();
  // State is looked up by type. state<int>() is null until manage. The first manage of an int
  // returns true, and a second returns false and keeps 7.
  EXPECT_EQ(app.state<int>(), nullptr);
  EXPECT_TRUE(app.manage(std::make_shared<int>(7)));
  EXPECT_FALSE(app.manage(std::make_shared<int>(8)));
  EXPECT_EQ(*app.state<int>(), 7);
}

// Closing runs what was registered for it once, in order; what is registered once the program is
// closing runs at once.
TEST_F(ShellTest, CloseRunsItsHooksOnceInOrderAndLateOnesAtOnce) {
  const auto app = shell->app();
  std::vector<std::string> ran;
  app.on_close([&ran] { ran.push_back("first"); });
  app.on_close([&ran] { ran.push_back("second"); });
  EXPECT_TRUE(ran.empty());
  shell->close();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
  // A second close runs no hook again, so the count stays at 2.
  shell->close();
  EXPECT_EQ(ran.size(), 2u);
  // A hook registered after close runs inside on_close itself, before the next check.
  app.on_close([&ran] { ran.push_back("late"); });
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "late"}));
}

TEST(ShellBuild, KeepsRegistrationOrderAndRefusesDuplicateNames) {
  RecordingFrontEnd front_end;
  auto context = create_app_context(embedded::page_files());
  ASSERT_TRUE(context);
  std::vector<std::string> calls;
  // The context is passed as an lvalue here, not moved, because the second build below reuses it.
  // No options argument is given.
  auto built = ShellBuilder()
                   .plugin(std::make_unique<FakePlugin>("process", calls))
                   .plugin(std::make_unique<FakePlugin>("shell", calls))
                   .plugin(std::make_unique<FakePlugin>("updater", calls))
                   .build(*context, front_end, front_end);
  ASSERT_TRUE(built) << built.error();
  // plugin_names lists plugins in registration order.
  EXPECT_EQ((*built)->plugin_names(), (std::vector<std::string>{"process", "shell", "updater"}));

  // Two plugins with the same name make build fail with an error naming that plugin.
  auto twice = ShellBuilder()
                   .plugin(std::make_unique<FakePlugin>("updater", calls))
                   .plugin(std::make_unique<FakePlugin>("updater", calls))
                   .build(*context, front_end, front_end);
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error(), "plugin `updater` is registered twice");
}

}  // namespace
}  // namespace keltrin::shell
