#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/reader.h"
#include "shell/app_context.h"
#include "shell/channel.h"
#include "shell/front_end_plugins.h"
#include "shell/gtk/bridge.h"
#include "shell/shell.h"
#include "shell/shell_open.h"

namespace keltrin::shell::gtk {
namespace {

constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";

struct NoFrontEnd : EventEmitter, Restarter {
  void emit(std::string_view, const json::Value&) override {}
  void restart() override {}
};

// The shell as the window assembles it: the front end's event and window plugins beside the
// shell-open plugin, over the program's own configuration and permission set.
struct WindowShell : ::testing::Test {
  void SetUp() override {
    auto context = create_app_context(embedded::page_files());
    ASSERT_TRUE(context) << context.error();
    ShellBuilder builder;
    builder.plugin(make_shell_open_plugin([this](std::string_view url) -> Result<void> {
      opened.emplace_back(url);
      return {};
    }));
    builder.plugin(make_event_plugin(listeners));
    builder.plugin(make_window_plugin("main", [this](const std::string& title) { titles.push_back(title); }));
    auto built = builder.build(std::move(*context), front_end, front_end);
    ASSERT_TRUE(built) << built.error();
    shell = std::move(*built);
  }

  // Where a message comes from: the sending frame as the web-process extension names it, and the
  // address the window's main frame shows when the message arrives.
  struct From {
    bool main_frame;
    std::string origin;
    std::string address;
  };
  static From our_page() { return {true, "keltrin://localhost", "keltrin://localhost/index.html"}; }
  static From page_at(std::string origin) { return {true, origin, origin + "/"}; }

  // Sends one bridge message through the window's own reading of it.
  Reply call(const std::string& message, const From& from = our_page()) {
    auto request =
        read_page_message(message, kToken, "main", MessageSender{from.main_frame, from.origin}, from.address);
    if (!request) return {false, json::Value(request.error())};
    Reply answer{false, json::Value("no reply")};
    shell->invoke(std::move(*request), [&](Reply r) { answer = std::move(r); });
    return answer;
  }

  static std::string message(std::string_view cmd, std::string_view args) {
    return std::string(R"({"token":")") + std::string(kToken) + R"(","cmd":")" + std::string(cmd) +
           R"(","args":)" + std::string(args) + "}";
  }

  NoFrontEnd front_end;
  EventListeners listeners;
  std::vector<std::string> titles;
  std::vector<std::string> opened;
  std::unique_ptr<Shell> shell;
};

TEST_F(WindowShell, GrantedOperationsRunFromTheApplicationsPage) {
  EXPECT_EQ(call(message("plugin:window|set_title", R"({"label":"main","value":"Keltrin v0.0.20"})")),
            (Reply{true, json::Value()}));
  EXPECT_EQ(titles, std::vector<std::string>{"Keltrin v0.0.20"});

  const Reply listened = call(message("plugin:event|listen", R"({"event":"toggle-active","handler":7})"));
  ASSERT_TRUE(listened.ok);
  ASSERT_EQ(listeners.listeners_of("toggle-active").size(), 1u);
  EXPECT_EQ(listeners.listeners_of("toggle-active")[0].callback, 7u);
  EXPECT_EQ(listened.value, json::Value(listeners.listeners_of("toggle-active")[0].id));

  EXPECT_TRUE(call(message("plugin:shell|open", R"({"path":"https://example.org/guide"})")).ok);
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/guide"});
}

TEST_F(WindowShell, OperationsOutsideTheGrantAreRefusedAndRunNothing) {
  struct Case {
    std::string command;
    std::string args;
    From from;
    std::string error;
  };
  const std::string title_args = R"({"label":"main","value":"x"})";
  const std::string remote_title = "plugin:window|set_title is not allowed from a remote page";
  const std::vector<Case> cases = {
      {"plugin:shell|execute", R"({"program":"sh"})", our_page(), "plugin:shell|execute is not allowed"},
      {"plugin:window|set_size", R"({"label":"main"})", our_page(), "plugin:window|set_size is not allowed"},
      {"plugin:window|create", R"({})", our_page(), "plugin:window|create is not allowed"},
      {"plugin:window|set_title", title_args, page_at("https://example.org"), remote_title},
      {"plugin:window|set_title", title_args, page_at("keltrin://localhost.example.org"), remote_title},
      {"plugin:event|listen", R"({"event":"toggle-active","handler":1})", page_at("https://example.org"),
       "plugin:event|listen is not allowed from a remote page"},
      {"ping", R"({})", page_at("https://example.org"), "ping is not allowed from a remote page"},
      // Only our page's main frame speaks for the page: not a frame inside it, even one of our
      // origin, nor a sandboxed one (an opaque origin), though both are served from our pages.
      {"plugin:window|set_title",
       title_args,
       {false, "keltrin://localhost", "keltrin://localhost/index.html"},
       remote_title},
      {"plugin:window|set_title",
       title_args,
       {false, "null", "keltrin://localhost/index.html"},
       remote_title},
      {"plugin:window|set_title", title_args, {true, "null", "keltrin://localhost/index.html"}, remote_title},
      // Sent by our page, arriving after the main frame has gone on to another page.
      {"plugin:window|set_title",
       title_args,
       {true, "keltrin://localhost", "https://example.org/"},
       remote_title},
      // Before the first page has loaded the main frame shows no address.
      {"ping", R"({})", {true, "keltrin://localhost", ""}, "ping is not allowed from a remote page"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call(message(c.command, c.args), c.from), (Reply{false, json::Value(c.error)}))
        << c.command << " from " << (c.from.main_frame ? "the main frame" : "a frame") << " of "
        << c.from.origin << " with the main frame at " << c.from.address;
  }
  EXPECT_TRUE(titles.empty());
  EXPECT_TRUE(listeners.listeners_of("toggle-active").empty());
}

TEST_F(WindowShell, MessagesWithoutTheBridgesTokenAreRefused) {
  const std::string not_ours = "the call did not come from the application's page bridge";
  for (const std::string text :
       {R"({"cmd":"plugin:window|set_title","args":{"label":"main","value":"x"}})",
        R"({"token":"guess","cmd":"plugin:window|set_title","args":{}})", R"({"token":7,"cmd":"ping"})"}) {
    EXPECT_EQ(call(text), (Reply{false, json::Value(not_ours)})) << text;
  }
  EXPECT_FALSE(call("not json").ok);
  EXPECT_EQ(call(std::string(R"({"token":")") + std::string(kToken) + R"("})"),
            (Reply{false, json::Value("a bridge message needs a command name")}));
  EXPECT_TRUE(titles.empty());
}

TEST(BridgeTest, LocalPagesAreExactlyOurOrigin) {
  for (const auto* address :
       {"keltrin://localhost", "keltrin://localhost/", "keltrin://localhost/index.html?x=1"})
    EXPECT_TRUE(is_local_page(address)) << address;
  for (const auto* address : {"", "https://localhost/", "keltrin://localhost.example.org/",
                              "keltrin://localhost:8080/", "keltrin://localhostx/", "about:blank"})
    EXPECT_FALSE(is_local_page(address)) << address;
  EXPECT_EQ(page_address("index.html"), "keltrin://localhost/index.html");
}

TEST(BridgeTest, RepliesAndDeliveriesCarryTheirJsonUnchanged) {
  EXPECT_EQ(reply_envelope({true, json::Value("pong")}), R"({"ok":true,"value":"pong"})");
  EXPECT_EQ(reply_envelope({false, json::Value("Command x not found")}),
            R"({"ok":false,"value":"Command x not found"})");
  // A record's payload keeps its members in the order it was written in.
  EXPECT_EQ(reply_envelope({true, json::Value(), R"({"input_monitoring":true,"accessibility":true})"}),
            R"({"ok":true,"value":{"input_monitoring":true,"accessibility":true}})");
  EXPECT_EQ(delivery_script(9, listener_message("toggle-active", 3, R"({"name":"</script>\"\n","a":1})")),
            "window.__SHELL_INTERNALS__ && window.__SHELL_INTERNALS__.deliver(9,"
            R"({"event":"toggle-active","id":3,"payload":{"name":"</script>\"\n","a":1}})"
            ");");
}

// The script comes from its own file, which names its placeholder once: the token must land in the
// script's code, not in a comment.
TEST(BridgeTest, TheInjectedScriptHoldsTheTokenInPlaceOfItsPlaceholder) {
  const std::string script = bridge_script(kToken);
  EXPECT_EQ(script.find("@TOKEN@"), std::string::npos);
  EXPECT_NE(script.find(R"(var token = ")" + std::string(kToken) + R"(";)"), std::string::npos);
}

TEST(BridgeTest, ChannelEventsNameTheirChannel) {
  EXPECT_EQ(channel_of(channel_event(42)), 42u);
  for (const auto* event : {"toggle-active", "channel:", "channel:x", "channel:1x", "channel:-1"})
    EXPECT_FALSE(channel_of(event)) << event;
}

// The limit counts the message's own bytes: one at the limit is read (its arguments whole), one byte
// more is refused unread.
TEST(BridgeTest, AMessageBeyondTheLimitIsRefusedUnread) {
  const std::string head = std::string(R"({"token":")") + std::string(kToken) + R"(","cmd":"save_folder",)";
  const std::string args = R"("args":{"name":")";
  const std::string tail = "\"}}";
  const std::string at_limit =
      head + args + std::string(kMessageLimit - head.size() - args.size() - tail.size(), 'n') + tail;
  ASSERT_EQ(at_limit.size(), kMessageLimit);
  auto read = parse_bridge_message(at_limit, kToken);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->command, "save_folder");
  EXPECT_EQ(read->args.as_object().at("name").as_string().size(),
            kMessageLimit - head.size() - args.size() - tail.size());
  auto refused = parse_bridge_message(at_limit + " ", kToken);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), message_too_long_text());
  EXPECT_EQ(refused.error(), "message refused: one message may hold at most 16777216 bytes (16 MiB)");
}

}  // namespace
}  // namespace keltrin::shell::gtk
