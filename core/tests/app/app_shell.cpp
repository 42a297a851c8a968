/*
 * Builds the test shell and turns its asynchronous replies into values the tests compare. Each
 * sent call gets a Pending, a promise whose future the reply callback fulfils. pending_ keeps the
 * Pendings in send order, and wait_all drains them in that order, so replies line up with calls in
 * whatever order they arrive. call drains earlier calls first, so the single reply it waits for is
 * its own.
 */
#include "app/app_shell.h"

#include <chrono>
#include <future>

#include "app/commands.h"
#include "database/connection.h"
#include "json/reader.h"
#include "json/writer.h"
#include "shell/app_context.h"
#include "shell/embedded_file.h"

namespace keltrin::app::testing {

// Lets gtest print a mismatched ReplyText as "ok <json>" or "error <json>".
void PrintTo(const ReplyText& reply, std::ostream* os) {
  *os << (reply.ok ? "ok " : "error ") << reply.json;
}

ReplyText ok(std::string json) {
  return {true, std::move(json)};
}

// Failure replies carry a JSON string, so the expected text is quoted and escaped the same way:
// error("a") equals a reply whose json is "\"a\"".
ReplyText error(std::string text) {
  std::string quoted;
  json::write_string(quoted, text);
  return {false, std::move(quoted)};
}

struct AppShell::Pending {
  std::promise<ReplyText> promise;
  // The future is taken when the Pending is made, so the reply callback only ever touches the
  // promise.
  std::future<ReplyText> future = promise.get_future();
};

AppShell::AppShell() {
  auto context = shell::create_app_context(embedded::page_files());
  EXPECT_TRUE(context) << context.error();
  shell::ShellBuilder builder;
  builder.invoke_handler(std::make_unique<CommandDispatcher>());
  auto built = builder.build(std::move(*context), front_end, front_end);
  EXPECT_TRUE(built) << built.error();
  shell_ = std::move(*built);
}

AppShell::~AppShell() {
  // Every call must have replied before the run time goes.
  wait_all();
}

void AppShell::open_database() {
  auto db = database::open_database_in(dir_.path() / "data");
  ASSERT_TRUE(db) << db.error();
  app().manage(std::make_shared<database::Database>(std::move(*db)));
}

void AppShell::send(const std::string& command, const std::string& args_json) {
  auto args = json::parse_value(args_json);
  ASSERT_TRUE(args) << args.error();
  auto pending = std::make_shared<Pending>();
  pending_.push_back(pending);
  // The callback keeps its own shared_ptr to the Pending, so the promise outlives a cleared
  // pending_.
  shell_->invoke(shell::InvokeRequest{command, std::move(*args)}, [pending](shell::Reply reply) {
    pending->promise.set_value({reply.ok, json::to_json(reply.value)});
  });
}

std::vector<ReplyText> AppShell::wait_all() {
  std::vector<ReplyText> replies;
  for (auto& pending : pending_) {
    // A generous bound: a missing reply is a fault, not a slow machine.
    if (pending->future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << "a call never replied";
      // An empty failed ReplyText keeps the missing reply's place, so the later replies keep their
      // positions.
      replies.push_back({});
      continue;
    }
    replies.push_back(pending->future.get());
  }
  pending_.clear();
  return replies;
}

ReplyText AppShell::call(const std::string& command, const std::string& args_json) {
  wait_all();
  send(command, args_json);
  auto replies = wait_all();
  // The list is empty only when send stopped at arguments that failed to parse, since then nothing
  // was queued.
  return replies.empty() ? ReplyText{} : replies.front();
}

bool AppShell::replied_at_once(const std::string& command, const std::string& args_json) {
  auto args = json::parse_value(args_json);
  bool replied = false;
  // replied is a local captured by reference; it reads true only if the shell ran the callback
  // before invoke returned.
  shell_->invoke(shell::InvokeRequest{command, std::move(*args)},
                 [&replied](shell::Reply) { replied = true; });
  return replied;
}

}  // namespace keltrin::app::testing
