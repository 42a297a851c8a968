// The RAII layer on a real file: values round-trip unchanged through bound parameters, column reads
// refuse other storage classes, cached statements come back clean, and the transaction guard rolls
// back whatever it does not commit.
#include "database/sqlite.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <vector>

#include "support/database.h"

namespace keltrin::database {
namespace {

using testing::exec;
using testing::query_int;
using testing::TempDir;

// Each test gets a new database file in its own temporary directory, with one table t: integer
// primary key k, text column v and integer column n.
class SqliteTest : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order of declaration, so conn_ closes before dir_ goes.
  void SetUp() override {
    conn_.emplace(testing::raw_open(dir_.path() / "t.db"));
    exec(*conn_, "CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT, n INTEGER)");
  }
  Connection& conn() { return *conn_; }

  TempDir dir_;
  std::optional<Connection> conn_;
};

TEST_F(SqliteTest, TextsRoundTripUnchangedThroughBoundParameters) {
  // Texts an interpolated query would mangle: quotes, SQL syntax, multibyte UTF-8, an embedded NUL
  // (the explicit length 10 keeps the bytes after it) and 1 << 20 = 1,048,576 bytes.
  const std::vector<std::string> texts = {
      "",
      "it's \"quoted\"",
      "'); DROP TABLE t; --",
      "SELECT * FROM t WHERE 1=1",
      "Ünïcödé ✓ 日本語 🎹",
      std::string("nul\0inside", 10),
      std::string(1 << 20, 'x'),
  };
  for (std::size_t i = 0; i < texts.size(); ++i) {
    auto insert = conn().prepare("INSERT INTO t (k, v) VALUES (?1, ?2)");
    ASSERT_TRUE(insert);
    // The key i records each text's position, so the ORDER BY k select below returns them in
    // vector order.
    ASSERT_TRUE(insert->bind(1, static_cast<std::int64_t>(i)));
    ASSERT_TRUE(insert->bind(2, std::string_view(texts[i])));
    ASSERT_TRUE(insert->run());
  }
  // One row per text: none of the SQL-looking texts ran as SQL.
  EXPECT_EQ(query_int(conn(), "SELECT count(*) FROM t"), static_cast<std::int64_t>(texts.size()));
  auto select = conn().prepare("SELECT v FROM t ORDER BY k");
  ASSERT_TRUE(select);
  for (const auto& expected : texts) {
    auto row = select->step();
    // The step must succeed and also yield a row; a missing row would mean a text was lost.
    ASSERT_TRUE(row && *row);
    auto value = select->text(0);
    ASSERT_TRUE(value) << value.error();
    // Whole std::string values are compared, so the NUL and the bytes after it must come back too.
    EXPECT_EQ(*value, expected);
  }
}

TEST_F(SqliteTest, ColumnReadsRefuseOtherStorageClasses) {
  // 'seven' cannot be turned into an integer, so SQLite's integer affinity stores it in n as text.
  exec(conn(), "INSERT INTO t (k, v, n) VALUES (1, NULL, 'seven')");
  auto select = conn().prepare("SELECT v, n, k FROM t");
  ASSERT_TRUE(select);
  ASSERT_TRUE(*select->step());

  auto null_text = select->text(0);
  ASSERT_FALSE(null_text);
  EXPECT_EQ(null_text.error(), "column 0 (v) holds null, expected text");
  auto text_integer = select->integer(1);
  ASSERT_FALSE(text_integer);
  EXPECT_EQ(text_integer.error(), "column 1 (n) holds text, expected integer");
  // The optional form takes only NULL as absence; text in an integer column is still an error.
  EXPECT_FALSE(select->optional_integer(1));

  auto absent = select->optional_text(0);
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->has_value());
  EXPECT_EQ(*select->integer(2), 1);
}

TEST_F(SqliteTest, FailuresCarrySqlitesOwnMessage) {
  // A misspelled keyword fails at prepare time.
  auto bad = conn().prepare("SELEC nonsense");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "near \"SELEC\": syntax error");
  exec(conn(), "INSERT INTO t (k) VALUES (1)");
  auto duplicate = conn().execute("INSERT INTO t (k) VALUES (1)");
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error(), "UNIQUE constraint failed: t.k");
}

TEST_F(SqliteTest, CachedStatementsComeBackResetAndNestedUseGetsItsOwn) {
  exec(conn(), "INSERT INTO t (k, v) VALUES (1, 'a'), (2, 'b')");
  const std::string sql = "SELECT v FROM t WHERE k >= ? ORDER BY k";
  {
    // Binding 2 selects only (2, 'b'); the outer statement stays mid-result while the inner one
    // runs.
    auto outer = conn().prepare_cached(sql);
    ASSERT_TRUE(outer);
    ASSERT_TRUE(outer->bind(1, std::int64_t{2}));
    ASSERT_TRUE(*outer->step());
    // The same text while the first is still stepping: a second statement, not the first one.
    auto inner = conn().prepare_cached(sql);
    ASSERT_TRUE(inner);
    ASSERT_TRUE(inner->bind(1, std::int64_t{1}));
    ASSERT_TRUE(*inner->step());
    EXPECT_EQ(*inner->text(0), "a");
    // Read after the inner step: still 'b', so the two handles do not share one cursor.
    EXPECT_EQ(*outer->text(0), "b");
  }
  // Taken again, a cached statement starts over with no parameters bound (NULL matches no row).
  auto again = conn().prepare_cached(sql);
  ASSERT_TRUE(again);
  // k >= NULL is never true, so no row comes back; a binding of 1 or 2 left in place would yield
  // one.
  EXPECT_FALSE(*again->step());
}

TEST_F(SqliteTest, CacheKeepsAtMostItsCapacity) {
  for (int i = 0; i < 40; ++i) {
    auto statement = conn().prepare_cached("SELECT " + std::to_string(i));
    ASSERT_TRUE(statement);
  }
  int live = 0;
  // Counts every statement still prepared on the raw handle, cached or not.
  for (auto* s = sqlite3_next_stmt(conn().raw(), nullptr); s != nullptr;
       s = sqlite3_next_stmt(conn().raw(), s)) {
    ++live;
  }
  // The capacity rather than 40: statements beyond it were finalized, and none stayed open outside
  // the cache.
  EXPECT_EQ(live, static_cast<int>(Connection::kStatementCacheCapacity));
}

TEST_F(SqliteTest, TransactionRollsBackWhatItDoesNotCommit) {
  {
    auto transaction = Transaction::begin(conn());
    ASSERT_TRUE(transaction);
    exec(conn(), "INSERT INTO t (k) VALUES (1)");
    EXPECT_TRUE(conn().in_transaction());
  }
  // Leaving the scope without commit ended the transaction and removed row 1.
  EXPECT_FALSE(conn().in_transaction());
  EXPECT_EQ(query_int(conn(), "SELECT count(*) FROM t"), 0);

  auto transaction = Transaction::begin(conn());
  ASSERT_TRUE(transaction);
  exec(conn(), "INSERT INTO t (k) VALUES (2)");
  ASSERT_TRUE(transaction->commit());
  EXPECT_EQ(query_int(conn(), "SELECT count(*) FROM t"), 1);
}

TEST_F(SqliteTest, FailedCommitRollsBackAndReportsTheCommitError) {
  // A deferred foreign key is checked at COMMIT, so inserting a child that points at the missing
  // parent 42 succeeds and the commit fails.
  exec(conn(),
       "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
       "CREATE TABLE child (p INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)");
  auto transaction = Transaction::begin(conn());
  ASSERT_TRUE(transaction);
  exec(conn(), "INSERT INTO child (p) VALUES (42)");
  auto committed = transaction->commit();
  ASSERT_FALSE(committed);
  EXPECT_EQ(committed.error(), "FOREIGN KEY constraint failed");
  EXPECT_FALSE(conn().in_transaction());
  EXPECT_EQ(query_int(conn(), "SELECT count(*) FROM child"), 0);
}

TEST_F(SqliteTest, BeginInsideATransactionFails) {
  // A transaction opened by raw SQL counts too.
  exec(conn(), "BEGIN");
  auto nested = Transaction::begin(conn());
  ASSERT_FALSE(nested);
  EXPECT_EQ(nested.error(), "cannot start a transaction within a transaction");
}

// Against another connection's write: a deferred transaction that has read fails at its first write
// at once, without asking the busy handler, while an immediate one asks it at its BEGIN and goes on
// once the other lets go. The handler here lets the other go at its first call instead of waiting.
TEST_F(SqliteTest, AnImmediateTransactionWaitsThroughTheBusyHandlerWhereADeferredOneCannot) {
  // In WAL mode a reader is not blocked by another connection's pending write, so the deferred
  // read below succeeds and sees 0 rows.
  exec(conn(), "PRAGMA journal_mode = WAL");
  auto other = testing::raw_open(dir_.path() / "t.db");
  // Reaches the C callback through the context pointer: which connection to release, and how many
  // calls were made.
  struct Handler {
    Connection* other;
    int calls = 0;
  } handler{&other};
  sqlite3_busy_handler(
      conn().raw(),
      [](void* context, int) {
        auto* state = static_cast<Handler*>(context);
        // Returning 1 tells SQLite to retry the locked operation.
        if (state->calls++ == 0) exec(*state->other, "COMMIT");
        return 1;
      },
      &handler);

  // other now holds the write lock with row 1 uncommitted.
  exec(other, "BEGIN IMMEDIATE; INSERT INTO t (k) VALUES (1)");
  {
    auto deferred = Transaction::begin(conn());
    ASSERT_TRUE(deferred);
    EXPECT_EQ(query_int(conn(), "SELECT count(*) FROM t"), 0);
    auto write = conn().execute("INSERT INTO t (k) VALUES (2)");
    ASSERT_FALSE(write);
    EXPECT_EQ(write.error(), "database is locked");
    EXPECT_EQ(handler.calls, 0);
  }

  // Row 1 becomes visible, and other takes the write lock again with row 3 pending, so the
  // immediate begin meets a lock it must wait out.
  exec(other, "COMMIT; BEGIN IMMEDIATE; INSERT INTO t (k) VALUES (3)");
  auto immediate = Transaction::begin_immediate(conn());
  ASSERT_TRUE(immediate) << immediate.error();
  // One call: its COMMIT released the lock and the retried BEGIN IMMEDIATE got it.
  EXPECT_EQ(handler.calls, 1);
  EXPECT_EQ(query_int(conn(), "SELECT count(*) FROM t"), 2);  // the other's two rows, committed
  exec(conn(), "INSERT INTO t (k) VALUES (4)");
  ASSERT_TRUE(immediate->commit());
  // Rows 1, 3 and 4.
  EXPECT_EQ(query_int(conn(), "SELECT count(*) FROM t"), 3);
}

}  // namespace
}  // namespace keltrin::database
