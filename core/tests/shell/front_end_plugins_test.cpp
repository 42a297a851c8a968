/*
 * Drives the event and window plugins through a Shell built from the embedded context, sending
 * each command with JSON arguments as the page would. Each test checks both the reply and its side
 * effect: entries in the EventListeners table or titles handed to the window callback. Bad
 * arguments must come back as failed replies that change nothing. The last test works on
 * EventListeners directly, without the shell, to pin down unlisten and clear.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/reader.h"
#include "json/writer.h"
#include "shell/app_context.h"
#include "shell/front_end_plugins.h"
#include "shell/shell.h"
#include "support/recording_front_end.h"

namespace keltrin::shell {
namespace {

// The two plugins as a front end registers them, over the program's own configuration and
// permission set, called as the page calls them.
struct FrontEndPlugins : ::testing::Test {
  // The title callback captures this, so titles set through the shell land in this fixture's
  // vector. The same recording front end is passed for both of build's last two parameters.
  void SetUp() override {
    auto context = create_app_context(embedded::page_files());
    ASSERT_TRUE(context) << context.error();
    ShellBuilder builder;
    builder.plugin(make_event_plugin(listeners));
    builder.plugin(make_window_plugin("main", [this](const std::string& title) { titles.push_back(title); }));
    auto built = builder.build(std::move(*context), front_end, front_end);
    ASSERT_TRUE(built) << built.error();
    shell = std::move(*built);
  }

  // Both plugins reply before invoke returns.
  Reply call(std::string command, std::string_view args) {
    auto parsed = json::parse_value(args);
    EXPECT_TRUE(parsed) << args;
    // Starts as a failed reply with a marker text, so a command that never calls back shows up as
    // "no reply" rather than as a success.
    Reply answer{false, json::Value("no reply")};
    // The callback captures answer by reference, which holds only because both plugins reply
    // before invoke returns.
    shell->invoke({std::move(command), std::move(*parsed)}, [&](Reply r) { answer = std::move(r); });
    return answer;
  }

  testing::RecordingFrontEnd front_end;
  EventListeners listeners;
  std::vector<std::string> titles;
  std::unique_ptr<Shell> shell;
};

TEST_F(FrontEndPlugins, ListenUnlistenAndSetTitleDoWhatTheyAnswer) {
  // Each listen registers the handler number under the event and answers with the new listener's
  // id. Two listens on one event keep both, in call order, with distinct ids.
  const Reply first = call("plugin:event|listen", R"({"event":"toggle-active","handler":7})");
  const Reply second = call("plugin:event|listen", R"({"event":"toggle-active","handler":8})");
  ASSERT_TRUE(first.ok && second.ok);
  ASSERT_EQ(listeners.listeners_of("toggle-active").size(), 2u);
  EXPECT_EQ(first.value, json::Value(listeners.listeners_of("toggle-active")[0].id));
  EXPECT_EQ(second.value, json::Value(listeners.listeners_of("toggle-active")[1].id));
  EXPECT_NE(first.value, second.value);

  // Unlisten takes the id that listen returned, sent as eventId, and answers null. The listener
  // left is the one registered with handler 8.
  EXPECT_EQ(call("plugin:event|unlisten",
                 R"({"event":"toggle-active","eventId":)" + json::to_json(first.value) + "}"),
            (Reply{true, json::Value()}));
  ASSERT_EQ(listeners.listeners_of("toggle-active").size(), 1u);
  EXPECT_EQ(listeners.listeners_of("toggle-active")[0].callback, 8u);
  // Again, or after a reload cleared the table: still null.
  EXPECT_EQ(call("plugin:event|unlisten",
                 R"({"event":"toggle-active","eventId":)" + json::to_json(first.value) + "}"),
            (Reply{true, json::Value()}));

  // set_title for the window labelled main hands the value unchanged to the title callback and
  // answers null.
  EXPECT_EQ(call("plugin:window|set_title", R"({"label":"main","value":"Keltrin v0.0.20"})"),
            (Reply{true, json::Value()}));
  EXPECT_EQ(titles, std::vector<std::string>{"Keltrin v0.0.20"});
}

TEST_F(FrontEndPlugins, CheckTheirArguments) {
  // Every failing call answers ok false with the error text. A missing or mistyped argument names
  // the key and the command, and empty or spaced event names break the name rule. A negative
  // handler is not an unsigned integer, and emit is not a command these plugins provide.
  const struct {
    const char* command;
    const char* args;
    std::string error;
  } cases[] = {
      {"plugin:window|set_title", R"({"label":"other","value":"x"})", "window `other` not found"},
      {"plugin:window|set_title", R"({"label":"main"})",
       "invalid args `value` for command `plugin:window|set_title`: command plugin:window|set_title missing "
       "required key value"},
      {"plugin:window|set_title", R"({"label":"main","value":7})",
       "invalid args `value` for command `plugin:window|set_title`: expected a text"},
      {"plugin:event|listen", R"({"event":"bad name","handler":1})",
       "invalid args `event` for command `plugin:event|listen`: event names may hold only letters, digits, "
       "`-`, `/`, `:` and `_`"},
      {"plugin:event|listen", R"({"event":"","handler":1})",
       "invalid args `event` for command `plugin:event|listen`: event names may hold only letters, digits, "
       "`-`, `/`, `:` and `_`"},
      {"plugin:event|listen", R"({"event":"toggle-active","handler":-1})",
       "invalid args `handler` for command `plugin:event|listen`: expected an unsigned integer"},
      {"plugin:event|unlisten", R"({"event":"toggle-active"})",
       "invalid args `eventId` for command `plugin:event|unlisten`: command plugin:event|unlisten missing "
       "required key eventId"},
      {"plugin:event|emit", R"({"event":"toggle-active"})", "Command plugin:event|emit not found"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(call(c.command, c.args), (Reply{false, json::Value(c.error)})) << c.command << " " << c.args;
  // No failing case may leave a title or listener behind.
  EXPECT_TRUE(titles.empty());
  EXPECT_TRUE(listeners.listeners_of("toggle-active").empty());
}

// unlisten returns true only when it removed something. A second removal of the same id, or the
// right id under another event, returns false and leaves the other listener in place. clear leaves
// the event with no listeners.
TEST(EventListenersTest, UnlistenRemovesOnlyThatListener) {
  EventListeners listeners;
  const auto first = listeners.listen("toggle-active", 1);
  const auto second = listeners.listen("toggle-active", 2);
  EXPECT_NE(first, second);
  EXPECT_TRUE(listeners.unlisten("toggle-active", first));
  EXPECT_FALSE(listeners.unlisten("toggle-active", first));
  EXPECT_FALSE(listeners.unlisten("runtime-telemetry", second));
  ASSERT_EQ(listeners.listeners_of("toggle-active").size(), 1u);
  EXPECT_EQ(listeners.listeners_of("toggle-active")[0].callback, 2u);
  listeners.clear();
  EXPECT_TRUE(listeners.listeners_of("toggle-active").empty());
}

}  // namespace
}  // namespace keltrin::shell
