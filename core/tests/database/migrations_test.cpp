// Migrations on real files made by the test: new and empty files, every older version, newer and
// negative versions, files with the tables already present, and a file that is not a database.
#include "database/migrations.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <condition_variable>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "database/connection.h"
#include "logging/log.h"
#include "support/database.h"

namespace keltrin::database {
namespace {

using testing::exec;
using testing::query_int;
using testing::query_one;
using testing::TempDir;

constexpr std::string_view kTarget = "keltrin_lib::database::migrations";

// The schema objects of a file, one line each, in a stable order.
std::vector<std::string> schema_of(Connection& connection) {
  std::vector<std::string> out;
  auto select = connection.prepare(
      "SELECT type || ' ' || name || ' ' || ifnull(sql, '') FROM sqlite_master ORDER BY type, name");
  EXPECT_TRUE(select);
  while (*select->step()) out.push_back(*select->text(0));
  return out;
}

std::vector<std::string> column_lines(Connection& connection, const std::string& table) {
  std::vector<std::string> out;
  auto select = connection.prepare(
      "SELECT name || ' ' || type || ' ' || \"notnull\" || ' ' || "
      "ifnull(dflt_value, '-') || ' ' || pk FROM pragma_table_info('" +
      table + "') ORDER BY cid");
  EXPECT_TRUE(select);
  while (*select->step()) out.push_back(*select->text(0));
  return out;
}

// The pre-version-3 scripts table, without trigger_hotkey.
constexpr const char* kOldScripts =
    "CREATE TABLE scripts (id TEXT PRIMARY KEY, name TEXT NOT NULL, description TEXT, folder TEXT,"
    " loop_count INTEGER NOT NULL DEFAULT 1, trigger_mode TEXT NOT NULL DEFAULT 'hold_loop', meta_json TEXT,"
    " created_at INTEGER NOT NULL DEFAULT (unixepoch()), updated_at INTEGER NOT NULL DEFAULT (unixepoch()));"
    "INSERT INTO scripts (id, name) VALUES ('old', 'Old macro');";

int warnings_in(const logging::CaptureSink& log) {
  int n = 0;
  for (const auto& event : log.events()) n += event.level == logging::Level::Warn;
  return n;
}

// Makes every statement of `connection` whose text begins with `prefix` fail with "interrupted",
// as an I/O error or a full disk would make it fail half-way, for as long as the object lives.
class StatementInterrupter {
 public:
  StatementInterrupter(Connection& connection, std::string prefix)
      : connection_(connection), prefix_(std::move(prefix)) {
    sqlite3_trace_v2(
        connection_.raw(), SQLITE_TRACE_STMT,
        [](unsigned, void* context, void* statement, void*) {
          auto* self = static_cast<StatementInterrupter*>(context);
          self->inside_ =
              std::string(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))).starts_with(self->prefix_);
          return 0;
        },
        this);
    sqlite3_progress_handler(
        connection_.raw(), 1,
        [](void* context) { return static_cast<StatementInterrupter*>(context)->inside_ ? 1 : 0; }, this);
  }
  ~StatementInterrupter() {
    sqlite3_progress_handler(connection_.raw(), 0, nullptr, nullptr);
    sqlite3_trace_v2(connection_.raw(), 0, nullptr, nullptr);
  }

 private:
  Connection& connection_;
  std::string prefix_;
  bool inside_ = false;
};

class MigrationsTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return dir_.path() / "keltrin.db"; }
  TempDir dir_;
  logging::CaptureSink log_;
};

TEST_F(MigrationsTest, NewAndEmptyFilesGetTheWholeSchema) {
  for (bool empty_file : {false, true}) {
    SCOPED_TRACE(empty_file ? "empty file" : "no file");
    std::filesystem::remove(file());
    std::filesystem::remove(dir_.path() / "keltrin.db-wal");
    std::filesystem::remove(dir_.path() / "keltrin.db-shm");
    if (empty_file) std::ofstream(file()).close();
    log_.clear();
    auto conn = testing::raw_open(file());
    ASSERT_TRUE(run_migrations(conn));

    EXPECT_EQ(query_int(conn, "PRAGMA user_version"), 3);
    EXPECT_EQ(query_one(conn, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(query_int(conn, "PRAGMA synchronous"), 1);  // NORMAL on the creating connection
    EXPECT_EQ(query_one(conn,
                        "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE "
                        "name NOT LIKE 'sqlite_%' ORDER BY type DESC, name)"),
              "actions,folders,profiles,scripts,settings,idx_actions_position,idx_actions_script_id,"
              "idx_scripts_folder");
    EXPECT_EQ(column_lines(conn, "scripts"),
              (std::vector<std::string>{"id TEXT 0 - 1", "name TEXT 1 - 0", "description TEXT 0 - 0",
                                        "folder TEXT 0 - 0", "loop_count INTEGER 1 1 0",
                                        "trigger_mode TEXT 1 'hold_loop' 0", "trigger_hotkey TEXT 0 - 0",
                                        "meta_json TEXT 0 - 0", "created_at INTEGER 1 unixepoch() 0",
                                        "updated_at INTEGER 1 unixepoch() 0"}));
    EXPECT_EQ(column_lines(conn, "actions"),
              (std::vector<std::string>{"id INTEGER 0 - 1", "script_id TEXT 1 - 0", "type TEXT 1 - 0",
                                        "data_json TEXT 1 - 0", "position INTEGER 1 - 0", "_id TEXT 1 - 0"}));
    EXPECT_EQ(column_lines(conn, "profiles"),
              (std::vector<std::string>{"id TEXT 0 - 1", "name TEXT 1 - 0", "version INTEGER 1 - 0",
                                        "revision_id TEXT 1 - 0", "last_synced_at INTEGER 0 - 0",
                                        "script_json TEXT 1 - 0", "created_at INTEGER 1 unixepoch() 0",
                                        "updated_at INTEGER 1 unixepoch() 0"}));
    EXPECT_EQ(column_lines(conn, "folders"),
              (std::vector<std::string>{"name TEXT 0 - 1", "created_at INTEGER 1 unixepoch() 0"}));
    EXPECT_EQ(column_lines(conn, "settings"),
              (std::vector<std::string>{"key TEXT 0 - 1", "value_json TEXT 1 - 0"}));
    EXPECT_EQ(query_one(conn,
                        "SELECT \"table\" || ' ' || \"from\" || ' ' || on_delete FROM "
                        "pragma_foreign_key_list('scripts')"),
              "folders folder SET NULL");
    EXPECT_EQ(query_one(conn,
                        "SELECT \"table\" || ' ' || \"from\" || ' ' || on_delete FROM "
                        "pragma_foreign_key_list('actions')"),
              "scripts script_id CASCADE");
    EXPECT_EQ(log_.messages(kTarget),
              (std::vector<std::string>{"starting migrations", "existing version: 0", "current version: 3",
                                        "fresh database, creating tables", "tables created successfully",
                                        "migrations completed"}));
  }
}

TEST_F(MigrationsTest, ColumnDefaultsFillWhatAnInsertLeavesOut) {
  auto conn = testing::raw_open(file());
  ASSERT_TRUE(run_migrations(conn));
  const auto before = static_cast<std::int64_t>(std::time(nullptr));
  exec(conn, "INSERT INTO scripts (id, name) VALUES ('s', 'n'); INSERT INTO folders (name) VALUES ('f')");
  EXPECT_EQ(query_one(conn, "SELECT loop_count || ' ' || trigger_mode FROM scripts"), "1 hold_loop");
  EXPECT_GE(query_int(conn, "SELECT created_at FROM scripts"), before - 2);
  EXPECT_LE(query_int(conn, "SELECT updated_at FROM scripts"), before + 2);
  EXPECT_GE(query_int(conn, "SELECT created_at FROM folders"), before - 2);
}

struct UpgradeCase {
  int version;
  bool column_present;
  std::vector<std::string> log;
};

TEST_F(MigrationsTest, OlderVersionsAreUpgradedToTheCurrentOne) {
  const std::vector<UpgradeCase> cases = {
      {1,
       false,
       {"starting migrations", "existing version: 1", "current version: 3", "upgrading from version 1 to 3",
        "applying migration to version 2", "applying migration to version 3", "migration completed",
        "migrations completed"}},
      {2,
       false,
       {"starting migrations", "existing version: 2", "current version: 3", "upgrading from version 2 to 3",
        "applying migration to version 3", "migration completed", "migrations completed"}},
      {2,
       true,
       {"starting migrations", "existing version: 2", "current version: 3", "upgrading from version 2 to 3",
        "applying migration to version 3",
        "note: trigger_hotkey column may already exist: duplicate column name: trigger_hotkey",
        "migration completed", "migrations completed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.version) + (c.column_present ? " with column" : ""));
    TempDir dir;
    auto conn = testing::raw_open(dir.path() / "keltrin.db");
    exec(conn, kOldScripts);
    if (c.column_present) exec(conn, "ALTER TABLE scripts ADD COLUMN trigger_hotkey TEXT");
    exec(conn, "PRAGMA user_version = " + std::to_string(c.version));
    log_.clear();

    ASSERT_TRUE(run_migrations(conn));
    EXPECT_EQ(log_.messages(kTarget), c.log);
    EXPECT_EQ(query_int(conn, "PRAGMA user_version"), 3);
    EXPECT_EQ(
        query_int(conn, "SELECT count(*) FROM pragma_table_info('scripts') WHERE name = 'trigger_hotkey'"),
        1);
    EXPECT_EQ(query_one(conn, "SELECT name || ifnull(trigger_hotkey, ' has no hotkey') FROM scripts"),
              "Old macro has no hotkey");
    EXPECT_FALSE(conn.in_transaction());
    EXPECT_EQ(warnings_in(log_), c.column_present ? 1 : 0);
  }
}

TEST_F(MigrationsTest, CurrentNewerAndNegativeVersionsAreLeftUnchanged) {
  for (int version : {3, 5, -1}) {
    SCOPED_TRACE(version);
    TempDir dir;
    auto conn = testing::raw_open(dir.path() / "keltrin.db");
    exec(conn, kOldScripts);
    // A newer release's file is left alone even without the column ours needs; one at our own
    // version has it (the file without it is mended: see below).
    if (version == 3) exec(conn, "ALTER TABLE scripts ADD COLUMN trigger_hotkey TEXT");
    exec(conn, "PRAGMA user_version = " + std::to_string(version));
    const auto schema_before = schema_of(conn);
    log_.clear();

    ASSERT_TRUE(run_migrations(conn));
    EXPECT_EQ(schema_of(conn), schema_before);
    EXPECT_EQ(query_int(conn, "PRAGMA user_version"), version);
    EXPECT_EQ(log_.messages(kTarget),
              (std::vector<std::string>{"starting migrations", "existing version: " + std::to_string(version),
                                        "current version: 3", "database already at current version",
                                        "migrations completed"}));
  }
}

TEST_F(MigrationsTest, VersionZeroWithTablesPresentKeepsThemAndIsMarkedCurrent) {
  // As left by a process that ended between creating the schema and writing the version, and by an
  // old file whose tables predate the version number.
  for (bool full_schema : {true, false}) {
    SCOPED_TRACE(full_schema ? "full schema" : "old scripts table");
    TempDir dir;
    auto conn = testing::raw_open(dir.path() / "keltrin.db");
    if (full_schema) {
      ASSERT_TRUE(run_migrations(conn));
      exec(conn, "PRAGMA user_version = 0");
    } else {
      exec(conn, kOldScripts);
    }
    auto scripts_after = column_lines(conn, "scripts");
    // The old table stays as it was, but for the column every read of the scripts needs.
    if (!full_schema) scripts_after.push_back("trigger_hotkey TEXT 0 - 0");

    ASSERT_TRUE(run_migrations(conn));
    EXPECT_EQ(query_int(conn, "PRAGMA user_version"), 3);
    EXPECT_EQ(column_lines(conn, "scripts"), scripts_after);
    EXPECT_EQ(query_int(conn, "SELECT count(*) FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'"), 8);
  }
}

// Tables an older release made before the schema had a version: marked current without
// trigger_hotkey, the library could not be read at any later start. Whether the file still says 0
// or was already marked 3 by such a start, it ends at 3 with the column, and its scripts are kept.
TEST_F(MigrationsTest, AFileEndingAtOurVersionWithoutTheHotkeyColumnGetsIt) {
  const std::string repair = "scripts table lacks the trigger_hotkey column, adding it";
  const std::vector<std::pair<int, std::vector<std::string>>> cases = {
      {0,
       {"starting migrations", "existing version: 0", "current version: 3", "fresh database, creating tables",
        repair, "tables created successfully", "migrations completed"}},
      {3,
       {"starting migrations", "existing version: 3", "current version: 3",
        "database already at current version", repair, "migrations completed"}},
  };
  for (const auto& [version, log] : cases) {
    SCOPED_TRACE(version);
    TempDir dir;
    auto conn = testing::raw_open(dir.path() / "keltrin.db");
    exec(conn, kOldScripts);
    exec(conn, "PRAGMA user_version = " + std::to_string(version));
    log_.clear();

    ASSERT_TRUE(run_migrations(conn));
    EXPECT_EQ(log_.messages(kTarget), log);
    EXPECT_EQ(warnings_in(log_), 1);
    EXPECT_EQ(query_int(conn, "PRAGMA user_version"), 3);
    EXPECT_EQ(query_one(conn, "SELECT name || ifnull(trigger_hotkey, ' has no hotkey') FROM scripts"),
              "Old macro has no hotkey");

    // Once there, the next start finds nothing to mend.
    log_.clear();
    ASSERT_TRUE(run_migrations(conn));
    EXPECT_EQ(warnings_in(log_), 0);
    EXPECT_EQ(
        query_int(conn, "SELECT count(*) FROM pragma_table_info('scripts') WHERE name = 'trigger_hotkey'"),
        1);
  }
}

// A start that fails half-way through a change leaves the file as it found it: the change and the
// version it leads to are written together or not at all, so the next start finds the same work
// to do. (Only the switch to write-ahead logging, made before the schema, stays.)
TEST_F(MigrationsTest, AChangeThatFailsHalfWayLeavesVersionAndSchemaAsTheyWere) {
  struct Case {
    const char* name;
    int version;
    const char* failing;  // the statement that fails, by its beginning
  };
  const std::vector<Case> cases = {
      {"old tables, adding the column", 0, "ALTER TABLE"},
      {"old tables, writing the version", 0, "PRAGMA user_version ="},
      {"version 1, writing the version", 1, "PRAGMA user_version ="},
      {"version 3 without the column, adding it", 3, "ALTER TABLE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto conn = testing::raw_open(dir.path() / "keltrin.db");
    exec(conn, kOldScripts);
    exec(conn, "PRAGMA user_version = " + std::to_string(c.version));
    const auto schema_before = schema_of(conn);
    {
      StatementInterrupter interrupter(conn, c.failing);
      auto migrated = run_migrations(conn);
      ASSERT_FALSE(migrated);
      EXPECT_EQ(migrated.error(), "interrupted");
    }
    EXPECT_FALSE(conn.in_transaction());
    EXPECT_EQ(query_int(conn, "PRAGMA user_version"), c.version);
    EXPECT_EQ(schema_of(conn), schema_before);
    EXPECT_EQ(query_one(conn, "SELECT name FROM scripts"), "Old macro");

    // Nothing stands in the way of the next start.
    ASSERT_TRUE(run_migrations(conn));
    EXPECT_EQ(query_int(conn, "PRAGMA user_version"), 3);
    EXPECT_EQ(query_one(conn, "SELECT name || ifnull(trigger_hotkey, ' has no hotkey') FROM scripts"),
              "Old macro has no hotkey");
  }
}

// Several starts of the program at once on a library of the first schema (version 0, a scripts
// table without trigger_hotkey, the journal not yet write-ahead): they race to switch the journal,
// create the missing tables, add the column and write the version, each on a connection of its
// own as separate processes have. Every one of them must open the library, and the file must end
// whole. The races that went wrong were a few in a hundred starts, so each round starts eight.
TEST_F(MigrationsTest, EightStartsAtOnceOnAnOldLibraryAllOpenIt) {
  constexpr int kRounds = 30;
  constexpr int kStarts = 8;
  int failed = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir dir;
    {
      auto old = testing::raw_open(dir.path() / "keltrin.db");
      exec(old, kOldScripts);
    }
    // A start gate of a mutex and a condition variable, not std::latch: the mingw runtime's latch
    // can miss its wake-up under Wine.
    std::mutex gate_mutex;
    std::condition_variable gate;
    int arrived = 0;
    std::vector<std::string> errors(kStarts);
    std::vector<std::thread> starts;
    for (int k = 0; k < kStarts; ++k) {
      starts.emplace_back([&, k] {
        {
          std::unique_lock lock(gate_mutex);
          if (++arrived == kStarts) gate.notify_all();
          gate.wait(lock, [&] { return arrived == kStarts; });
        }
        auto db = open_database_in(dir.path());
        if (!db) errors[k] = db.error();
      });
    }
    for (auto& start : starts) start.join();
    for (const auto& error : errors) {
      if (error.empty()) continue;
      ++failed;
      ADD_FAILURE() << "a start failed: " << error;
    }
    auto conn = testing::raw_open(dir.path() / "keltrin.db");
    EXPECT_EQ(query_int(conn, "PRAGMA user_version"), 3);
    EXPECT_EQ(query_one(conn, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(query_int(conn, "SELECT count(*) FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'"), 8);
    EXPECT_EQ(query_one(conn, "SELECT name || ifnull(trigger_hotkey, ' has no hotkey') FROM scripts"),
              "Old macro has no hotkey");
  }
  EXPECT_EQ(failed, 0) << "of " << kRounds * kStarts << " starts";
}

TEST_F(MigrationsTest, AFileThatIsNotADatabaseFailsAtTheFirstQueryAndIsLeftAlone) {
  const std::string text = "these are my notes, not a database\n";
  std::ofstream(file(), std::ios::binary) << text;
  {
    auto conn = testing::raw_open(file());
    auto migrated = run_migrations(conn);
    ASSERT_FALSE(migrated);
    EXPECT_EQ(migrated.error(), "file is not a database");
  }
  EXPECT_EQ(log_.messages(kTarget), (std::vector<std::string>{"starting migrations"}));
  std::ifstream in(file(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
}

TEST_F(MigrationsTest, AnUpgradeWhoseTransactionSqliteAbandonedFailsInsteadOfMarkingTheFileCurrent) {
  auto conn = testing::raw_open(file());
  exec(conn, kOldScripts);
  exec(conn, "PRAGMA user_version = 2");
  // Interrupt the ALTER TABLE alone: SQLite then rolls back the whole transaction, as it does after
  // an I/O error or a full disk. Going on would write version 3 outside any transaction for a table
  // that still lacks the column.
  struct Interrupter {
    bool in_alter = false;
  } state;
  sqlite3_trace_v2(
      conn.raw(), SQLITE_TRACE_STMT,
      [](unsigned, void* context, void* statement, void*) {
        const std::string sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        static_cast<Interrupter*>(context)->in_alter = sql.rfind("ALTER", 0) == 0;
        return 0;
      },
      &state);
  sqlite3_progress_handler(
      conn.raw(), 1, [](void* context) { return static_cast<Interrupter*>(context)->in_alter ? 1 : 0; },
      &state);

  auto migrated = run_migrations(conn);
  ASSERT_FALSE(migrated);
  EXPECT_EQ(migrated.error(), "interrupted");
  sqlite3_progress_handler(conn.raw(), 0, nullptr, nullptr);
  EXPECT_EQ(query_int(conn, "PRAGMA user_version"), 2);
  EXPECT_EQ(warnings_in(log_), 0);
}

// Two instances starting on a library whose first tables an older release made: the other one
// tries to write after this one has read the tables that exist and before it creates the first
// missing one. Had this one only read so far, that write would go first and this one's creation
// would fail at once, whatever the busy timeout. The schema transaction holds the write lock from
// its start instead: the other writer waits its turn, and this one needs no second try.
TEST_F(MigrationsTest, AnotherWriterWaitsForASchemaCreationThatHasOnlyReadSoFar) {
  auto conn = testing::raw_open(file());
  exec(conn, "PRAGMA journal_mode = WAL; CREATE TABLE profiles (id TEXT PRIMARY KEY)");
  testing::VirtualRetryTimer timer;
  conn.set_retry_timer(timer);
  auto other = testing::raw_open(file());
  struct Overtake {
    Connection* other;
    std::optional<Result<void>> tried;
  } overtake{&other};
  sqlite3_trace_v2(
      conn.raw(), SQLITE_TRACE_STMT,
      [](unsigned, void* context, void* statement, void*) {
        auto* state = static_cast<Overtake*>(context);
        const std::string sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        if (!state->tried && sql.starts_with("CREATE TABLE IF NOT EXISTS scripts"))
          state->tried = state->other->execute("INSERT INTO profiles (id) VALUES ('theirs')");
        return 0;
      },
      &overtake);

  auto migrated = run_migrations(conn);
  ASSERT_TRUE(migrated) << migrated.error();
  ASSERT_TRUE(overtake.tried);
  ASSERT_FALSE(*overtake.tried) << "the other writer went first";
  EXPECT_EQ(overtake.tried->error(), "database is locked");
  EXPECT_EQ(timer.waits, std::vector<platform::Duration>{});
  EXPECT_EQ(query_int(conn, "PRAGMA user_version"), 3);
  EXPECT_EQ(query_int(conn, "SELECT count(*) FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'"), 8);
  // Its turn comes once the schema is in.
  exec(other, "INSERT INTO profiles (id) VALUES ('theirs')");
  EXPECT_EQ(query_one(conn, "SELECT id FROM profiles"), "theirs");
}

// Two instances creating the same new file: the other one holds the write lock while this one
// switches the file to write-ahead logging. SQLite fails that switch at once, without its busy
// handler, so the switch is tried again within the busy timeout: it gets through once the lock goes,
// and only a lock held for the whole bound fails the open.
TEST_F(MigrationsTest, SwitchingANewFileToWalWaitsForAnotherWritersLock) {
  struct Case {
    const char* name;
    std::size_t release_after_wait;  // 0: never
  };
  for (const Case c : {Case{"released after the first wait", 1}, Case{"released after the fifth", 5},
                       Case{"held throughout", 0}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto path = dir.path() / "keltrin.db";
    auto conn = testing::raw_open(path);
    // As the program's connection has it, so that a wait through the busy handler would show.
    sqlite3_busy_timeout(conn.raw(), kBusyTimeoutMs);
    testing::VirtualRetryTimer timer;
    conn.set_retry_timer(timer);
    auto other = testing::raw_open(path);
    exec(other, "BEGIN IMMEDIATE");
    timer.on_wait = [&](std::size_t wait) {
      if (wait == c.release_after_wait) exec(other, "ROLLBACK");
    };

    auto migrated = run_migrations(conn);
    if (c.release_after_wait == 0) {
      ASSERT_FALSE(migrated);
      EXPECT_EQ(migrated.error(), "database is locked");
      platform::Duration waited = 0;
      for (auto wait : timer.waits) waited += wait;
      EXPECT_EQ(waited, kBusyTimeoutMs);
      exec(other, "ROLLBACK");
      EXPECT_EQ(query_int(conn, "PRAGMA user_version"), 0);
    } else {
      ASSERT_TRUE(migrated) << migrated.error();
      EXPECT_EQ(timer.waits.size(), c.release_after_wait);
      EXPECT_EQ(query_one(conn, "PRAGMA journal_mode"), "wal");
      EXPECT_EQ(query_int(conn, "PRAGMA user_version"), 3);
      EXPECT_EQ(query_int(conn, "SELECT count(*) FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'"), 8);
    }
  }
}

TEST_F(MigrationsTest, AFailingSchemaStatementRollsBackAndLeavesVersionZero) {
  auto conn = testing::raw_open(file());
  // A view holding one of the index names makes that CREATE INDEX fail after the tables exist.
  exec(conn, "CREATE VIEW idx_actions_position AS SELECT 1");
  auto migrated = run_migrations(conn);
  ASSERT_FALSE(migrated);
  EXPECT_EQ(migrated.error(), "there is already a table named idx_actions_position");
  EXPECT_FALSE(conn.in_transaction());
  EXPECT_EQ(query_int(conn, "PRAGMA user_version"), 0);
  EXPECT_EQ(query_int(conn, "SELECT count(*) FROM sqlite_master WHERE type = 'table'"), 0);
}

}  // namespace
}  // namespace keltrin::database
