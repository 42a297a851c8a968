// A folder rename while another process writes the same library: two connections on one real file,
// the second standing in for the other process. The rename's waits between tries run on virtual
// time; the other connection moves at chosen points (just before the rename's first write, or at a
// chosen wait).
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "repository/repo_fixture.h"
#include "repository/script_repository.h"

namespace keltrin::repository {
namespace {

using platform::Duration;

// What the other process does while the rename runs.
enum class Other {
  CommitsBeforeTheFirstWrite,  // a save that lands between the rename's reads and its first write
  HoldsTheLockUntilTheSecondWait,
  HoldsTheLockThroughout,
};

class ConcurrentWriterTest : public testing::RepoFixture {
 protected:
  ConcurrentWriterTest() {
    auto guard = db_.lock_connection();
    guard.connection().set_retry_timer(timer);
  }

  // The folder "old" with one script in it.
  void fill_library() {
    records::Script script;
    script.id = "s1";
    script.name = "s1";
    script.trigger_mode = "hold_loop";
    script.folder = "old";
    ASSERT_TRUE(repo.save(script));
  }

  // Runs `work` on the other connection when the program's connection starts a statement that
  // begins with `prefix`, the first time only.
  void before_statement(std::string prefix, std::function<void()> work) {
    hook_ = {std::move(prefix), std::move(work)};
    auto guard = db_.lock_connection();
    sqlite3_trace_v2(guard.connection().raw(), SQLITE_TRACE_STMT, &ConcurrentWriterTest::on_statement,
                     &hook_);
  }

  struct Hook {
    std::string prefix;
    std::function<void()> work;
  };
  static int on_statement(unsigned, void* context, void* statement, void*) {
    auto* hook = static_cast<Hook*>(context);
    if (hook->work &&
        std::string_view(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))).starts_with(hook->prefix))
      std::exchange(hook->work, nullptr)();
    return 0;
  }

  ScriptRepo repo{db_};
  testing::VirtualRetryTimer timer;
  database::Connection other = testing::raw_open(dir_.path() / "keltrin.db");
  Hook hook_;
};

TEST_F(ConcurrentWriterTest, ARenameTriesAgainWhileAnotherProcessWritesWithinTheBusyBudget) {
  struct Case {
    Other other;
    bool renamed;
    std::vector<Duration> waits;  // empty: checked by their sum below
  };
  const std::vector<Case> cases = {
      {Other::CommitsBeforeTheFirstWrite, true, {1}},
      {Other::HoldsTheLockUntilTheSecondWait, true, {1, 2}},
      {Other::HoldsTheLockThroughout, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.other));
    fill_library();
    switch (c.other) {
      case Other::CommitsBeforeTheFirstWrite:
        before_statement("INSERT INTO folders (name, created_at)",
                         [this] { testing::exec(other, "INSERT INTO folders (name) VALUES ('theirs')"); });
        break;
      case Other::HoldsTheLockUntilTheSecondWait:
        testing::exec(other, "BEGIN IMMEDIATE; INSERT INTO folders (name) VALUES ('theirs')");
        timer.on_wait = [this](std::size_t n) {
          if (n == 2) testing::exec(other, "COMMIT");
        };
        break;
      case Other::HoldsTheLockThroughout:
        testing::exec(other, "BEGIN IMMEDIATE; INSERT INTO folders (name) VALUES ('theirs')");
        break;
    }

    const auto renamed = repo.rename_folder("old", "new");
    if (c.renamed) {
      ASSERT_TRUE(renamed) << renamed.error();
      EXPECT_EQ(timer.waits, c.waits);
      EXPECT_EQ(*repo.list_folders(), (std::vector<std::string>{"new", "theirs"}));
      EXPECT_EQ(one("SELECT folder FROM scripts WHERE id = 's1'"), "new");
    } else {
      ASSERT_FALSE(renamed);
      EXPECT_EQ(renamed.error(), "database is locked");
      // It gave up once the budget was spent, not before and not after.
      EXPECT_EQ(std::accumulate(timer.waits.begin(), timer.waits.end(), Duration{0}),
                database::kBusyTimeoutMs);
      EXPECT_EQ(*repo.list_folders(), (std::vector<std::string>{"old"}));
      EXPECT_EQ(one("SELECT folder FROM scripts WHERE id = 's1'"), "old");
      // Once the other process lets go, the same rename goes through.
      testing::exec(other, "COMMIT");
      EXPECT_TRUE(repo.rename_folder("old", "new"));
      EXPECT_EQ(*repo.list_folders(), (std::vector<std::string>{"new", "theirs"}));
    }
    // An empty library for the next case.
    testing::exec(other, "DELETE FROM scripts; DELETE FROM folders");
    timer.waits.clear();
    timer.on_wait = nullptr;
  }
}

}  // namespace
}  // namespace keltrin::repository
