// Opening the library: where the file goes, the log lines on the way, every failure path, the
// settings of a reopened connection, and the one lock that serialises all use.
#include "database/connection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "logging/log.h"
#include "support/database.h"

namespace keltrin::database {
namespace {

using testing::exec;
using testing::query_int;
using testing::query_one;
using testing::TempDir;

constexpr std::string_view kTarget = "keltrin_lib::database::connection";
constexpr std::string_view kIdentifier = "com.harvik.keltrin";

// Answers roaming_app_data with a folder the test chooses, or with no folder, so open_database
// runs without the system lookup. Passing std::nullopt, as the failure test does, reaches the
// "unknown path" error.
class FixedFolders : public platform::KnownFolders {
 public:
  explicit FixedFolders(std::optional<std::filesystem::path> folder) : folder_(std::move(folder)) {}
  std::optional<std::filesystem::path> roaming_app_data() const override { return folder_; }

 private:
  std::optional<std::filesystem::path> folder_;
};

// u8string yields UTF-8 code units, copied one by one into a std::string so that paths can be
// joined with the expected log and error texts.
std::string utf8(const std::filesystem::path& path) {
  auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

// On the first open the directory is missing, so a "creating app data directory" line appears
// between the two path lines. On the second open that line is absent, and the rest of the sequence
// is unchanged.
TEST(ConnectionTest, FirstStartCreatesTheDirectoryAndALaterStartReusesIt) {
  TempDir root;
  const auto roaming = root.path() / "Roaming";
  const auto app_dir = roaming / std::string(kIdentifier);
  const auto file = app_dir / "keltrin.db";
  const std::vector<std::string> opened = {"connection opened successfully", "running migrations",
                                           "migrations completed"};
  {
    logging::CaptureSink log;
    auto db = open_database(FixedFolders(roaming), kIdentifier);
    ASSERT_TRUE(db) << db.error();
    std::vector<std::string> expected = {"app data directory: " + debug_quoted(utf8(app_dir)),
                                         "creating app data directory",
                                         "database path: " + debug_quoted(utf8(file))};
    expected.insert(expected.end(), opened.begin(), opened.end());
    EXPECT_EQ(log.messages(kTarget), expected);
    auto guard = db->lock_connection();
    // 3 is the schema version the migrations leave a new file at.
    EXPECT_EQ(query_int(guard.connection(), "PRAGMA user_version"), 3);
  }
  // The Database is gone when its block ends, but the file stays, so the second open starts from
  // an existing file.
  ASSERT_TRUE(std::filesystem::is_regular_file(file));
  {
    logging::CaptureSink log;
    auto db = open_database(FixedFolders(roaming), kIdentifier);
    ASSERT_TRUE(db) << db.error();
    std::vector<std::string> expected = {"app data directory: " + debug_quoted(utf8(app_dir)),
                                         "database path: " + debug_quoted(utf8(file))};
    expected.insert(expected.end(), opened.begin(), opened.end());
    EXPECT_EQ(log.messages(kTarget), expected);
    // The migrations target logs "starting migrations", the existing version and the current
    // version first, so its fourth message tells whether any change was applied.
    EXPECT_EQ(log.messages("keltrin_lib::database::migrations").at(3), "database already at current version");
  }
}

TEST(ConnectionTest, AReopenedConnectionEnforcesForeignKeysAndKeepsWal) {
  TempDir dir;
  {
    auto db = open_database_in(dir.path());
    ASSERT_TRUE(db);
  }
  // The settings are read on a second connection to a file that already exists, not on the one
  // that created it.
  auto db = open_database_in(dir.path());
  ASSERT_TRUE(db);
  auto guard = db->lock_connection();
  auto& conn = guard.connection();
  EXPECT_EQ(query_int(conn, "PRAGMA foreign_keys"), 1);
  EXPECT_EQ(query_int(conn, "PRAGMA synchronous"), 2);  // FULL on every later connection
  EXPECT_EQ(query_one(conn, "PRAGMA journal_mode"), "wal");
  // The batch builds folder f, a script in f, and an action of that script, then deletes f.
  // Deleting the folder sets scripts.folder to NULL, as checked below. Deleting the script then
  // takes its action with it, so the count drops to 0.
  exec(conn,
       "INSERT INTO folders (name) VALUES ('f');"
       "INSERT INTO scripts (id, name, folder) VALUES ('s', 'n', 'f');"
       "INSERT INTO actions (script_id, type, data_json, position, _id) VALUES ('s', 'Delay', '1', 0, 'a');"
       "DELETE FROM folders;");
  EXPECT_EQ(query_one(conn, "SELECT folder FROM scripts"), std::nullopt);
  exec(conn, "DELETE FROM scripts");
  EXPECT_EQ(query_int(conn, "SELECT count(*) FROM actions"), 0);
  // No script has id 'missing', so with foreign keys on, the insert is refused and its error text
  // is passed through unchanged.
  auto orphan = conn.execute(
      "INSERT INTO actions (script_id, type, data_json, position, _id) "
      "VALUES ('missing', 'Delay', '1', 0, 'a')");
  ASSERT_FALSE(orphan);
  EXPECT_EQ(orphan.error(), "FOREIGN KEY constraint failed");
}

TEST(ConnectionTest, FailuresToOpenCarryTheirTexts) {
  TempDir root;
  const auto plain_file = root.path() / "plain";
  // A regular file where the application-data directory should be.
  std::ofstream(plain_file) << "x";
  const auto notes = root.path() / "notes";
  std::filesystem::create_directories(notes);
  // A directory holding a keltrin.db of plain text. Opening that file succeeds, and the failure
  // only comes at the first query, after "running migrations" is logged.
  std::ofstream(notes / "keltrin.db") << "these are notes\n";

  {
    auto db = open_database(FixedFolders(std::nullopt), kIdentifier);
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error(), "unknown path");
  }
  {
    // The application-data directory exists as a file: it is not created again, and the open fails.
    logging::CaptureSink log;
    auto db = open_database_in(plain_file);
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error(), "unable to open database file: " + utf8(plain_file / "keltrin.db"));
    EXPECT_EQ(log.messages(kTarget).size(), 2u);  // the two path lines, no creation
  }
  {
    // Below a file, the directory cannot be created: the system's text, nothing of SQLite's.
    logging::CaptureSink log;
    // Creating a directory under a regular file fails. The last log line shows that the failure
    // happened at the creation step.
    auto db = open_database_in(plain_file / "sub");
    ASSERT_FALSE(db);
    EXPECT_FALSE(db.error().empty());
    EXPECT_EQ(db.error().find("database"), std::string::npos) << db.error();
    EXPECT_EQ(log.messages(kTarget).back(), "creating app data directory");
  }
  {
    logging::CaptureSink log;
    auto db = open_database_in(notes);
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error(), "file is not a database");
    const auto lines = log.messages(kTarget);
    EXPECT_EQ(lines.back(), "running migrations");
  }
#ifndef _WIN32
  {
    // Bytes that are not UTF-8 in a Linux file name.
    const auto odd = root.path() / std::string("bad\xff");
    // The name's last byte is not valid UTF-8. The open fails with "Invalid path:", and the error
    // shows that byte rendered differently than on disk, so the expected suffix is spelled out
    // byte by byte rather than built with utf8().
    auto db = open_database_in(odd);
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error(), "Invalid path: " + utf8(root.path()) + "/bad\xEF\xBF\xBD/keltrin.db");
  }
#endif
}

TEST(ConnectionTest, QuotedEscapesBackslashesQuotesAndControls) {
  EXPECT_EQ(debug_quoted("C:\\Users\\u\\AppData"), "\"C:\\\\Users\\\\u\\\\AppData\"");
  EXPECT_EQ(debug_quoted("say \"hi\""), "\"say \\\"hi\\\"\"");
  EXPECT_EQ(debug_quoted("a\nb\x01"), "\"a\\nb\\u{1}\"");
  EXPECT_EQ(debug_quoted("Ünï"), "\"Ünï\"");
}

TEST(ConnectionTest, OneLockSerialisesEveryUseAcrossCopies) {
  TempDir dir;
  auto db = open_database_in(dir.path());
  ASSERT_TRUE(db);
  {
    auto guard = db->lock_connection();
    // Each insert records its thread and step, and rowid keeps the order in which the writes
    // happened.
    exec(guard.connection(), "CREATE TABLE trace (thread INTEGER, step INTEGER)");
  }
  constexpr int kThreads = 4;
  constexpr int kSteps = 25;
  // A start gate of a mutex and a condition variable, not std::latch: the mingw runtime's latch can
  // miss its wake-up under Wine and hang the test.
  std::mutex gate_mutex;
  std::condition_variable gate;
  int waiting = 0;
  // The last thread to arrive wakes the others. The predicate guards against spurious wakeups, so
  // all threads leave together and really compete for the lock.
  auto arrive_and_wait = [&] {
    std::unique_lock lock(gate_mutex);
    if (++waiting == kThreads) gate.notify_all();
    gate.wait(lock, [&] { return waiting == kThreads; });
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread holds its own copy of the Database, taken by value. Rows come out in unbroken
    // runs only if all copies share one lock.
    threads.emplace_back([copy = *db, t, &arrive_and_wait] {
      arrive_and_wait();
      for (int round = 0; round < 5; ++round) {
        // The guard is held for a whole round of 25 inserts. That gives 4 threads × 5 rounds × 25
        // steps = 500 rows in all.
        auto guard = copy.lock_connection();
        for (int s = 0; s < kSteps; ++s) {
          auto insert = guard->prepare_cached("INSERT INTO trace VALUES (?, ?)");
          ASSERT_TRUE(insert);
          ASSERT_TRUE(insert->bind(1, std::int64_t{t}));
          ASSERT_TRUE(insert->bind(2, std::int64_t{s}));
          ASSERT_TRUE(insert->run());
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  auto guard = db->lock_connection();
  // Each holder's steps form one unbroken run of rows: no other thread wrote in between.
  auto select = guard->prepare("SELECT thread, step FROM trace ORDER BY rowid");
  ASSERT_TRUE(select);
  int rows = 0;
  std::int64_t owner = -1;
  while (*select->step()) {
    const auto thread = *select->integer(0);
    const auto step = *select->integer(1);
    // A row with step 0 starts a new run and sets its owner. Every later row must match that owner
    // and have step rows % 25, so row 27 must be step 2 of the run that began at row 25.
    if (step == 0) owner = thread;
    EXPECT_EQ(thread, owner);
    EXPECT_EQ(step, rows % kSteps);
    ++rows;
  }
  EXPECT_EQ(rows, kThreads * 5 * kSteps);
}

// Closing folds the write-ahead log into keltrin.db, so a copy of that file alone holds every
// write, and removes the log and its shared-memory file. An operation holding the lock when the close comes
// finishes first; one that comes later, on a thread nobody joined, meets an error, never a closed handle.
TEST(ConnectionTest, ClosingLeavesTheLibraryInItsFileAndLaterOperationsFailCleanly) {
  TempDir dir;
  auto db = open_database_in(dir.path());
  ASSERT_TRUE(db) << db.error();
  {
    auto guard = db->lock_connection();
    exec(guard.connection(), "INSERT INTO folders (name) VALUES ('before')");
  }
  // The insert went to the write-ahead log, so the main file alone would not yet contain it.
  ASSERT_GT(std::filesystem::file_size(dir.path() / "keltrin.db-wal"), 0u) << "the write went to the log";

  // The holder signals once it has the lock and then goes on writing; the close, asked meanwhile,
  // takes its turn after it.
  std::mutex mutex;
  std::condition_variable holding_changed;
  bool holding = false;
  Result<void> held_write;
  // The holder signals only after it has the lock, so close() below is called while the lock is
  // taken. The held transaction still succeeds, and its rows reach the file.
  std::thread holder([&, copy = *db] {
    auto guard = copy.lock_connection();
    {
      std::lock_guard lock(mutex);
      holding = true;
    }
    holding_changed.notify_all();
    held_write = guard->execute_batch(
        "BEGIN; INSERT INTO folders (name) VALUES ('held 1'); INSERT INTO folders (name) VALUES ('held 2');"
        "COMMIT;");
  });
  {
    std::unique_lock lock(mutex);
    // The predicate on holding also covers a notify that comes before this wait begins.
    holding_changed.wait(lock, [&] { return holding; });
  }
  db->close();
  holder.join();
  ASSERT_TRUE(held_write) << held_write.error();

  EXPECT_FALSE(std::filesystem::exists(dir.path() / "keltrin.db-wal"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "keltrin.db-shm"));
  TempDir elsewhere;
  // Only the main file is copied. The copy shows all three rows, so closing wrote the log back
  // into keltrin.db.
  std::filesystem::copy_file(dir.path() / "keltrin.db", elsewhere.path() / "keltrin.db");
  {
    auto copy = testing::raw_open(elsewhere.path() / "keltrin.db");
    EXPECT_EQ(query_one(copy, "SELECT group_concat(name, ',') FROM (SELECT name FROM folders ORDER BY name)"),
              "before,held 1,held 2");
  }

  // A late operation, through another copy of the handle.
  const Database late = *db;
  // A copy made after close() can still take the lock. Its connection reports that it is not open,
  // and each operation returns Connection::kClosedText instead of running.
  auto guard = late.lock_connection();
  EXPECT_FALSE(guard->is_open());
  EXPECT_FALSE(guard->in_transaction());
  auto prepared = guard->prepare_cached("SELECT name FROM folders");
  auto transaction = Transaction::begin(guard.connection());
  auto executed = guard->execute("SELECT 1");
  auto batch = guard->execute_batch("SELECT 1");
  ASSERT_FALSE(prepared);
  ASSERT_FALSE(transaction);
  ASSERT_FALSE(executed);
  ASSERT_FALSE(batch);
  for (const std::string& error : {prepared.error(), transaction.error(), executed.error(), batch.error()})
    EXPECT_EQ(error, Connection::kClosedText);
}

TEST(ConnectionTest, AHolderThatLeavesByAnExceptionPoisonsTheLock) {
  TempDir dir;
  auto db = open_database_in(dir.path());
  ASSERT_TRUE(db);
  try {
    // The guard is destroyed during stack unwinding. After that, every lock_connection on this
    // Database throws PoisonedLock.
    auto guard = db->lock_connection();
    throw std::runtime_error("task failed half-way");
  } catch (const std::runtime_error&) {
  }
  EXPECT_THROW((void)db->lock_connection(), PoisonedLock);
  // Leaving normally does not poison.
  auto other = open_database_in(dir.path() / "other");
  ASSERT_TRUE(other);
  { auto guard = other->lock_connection(); }
  EXPECT_NO_THROW((void)other->lock_connection());
}

TEST(KnownFoldersTest, SystemLookupGivesAnAbsoluteFolderTheLibraryCanLiveIn) {
#ifdef _WIN32
  auto roaming = platform::system_known_folders().roaming_app_data();
  ASSERT_TRUE(roaming);
  EXPECT_EQ(roaming->filename(), "Roaming");
  // A random suffix keeps this test apart from any folder already in the real Roaming directory.
  // The folder is removed at the end of the test.
  const std::string identifier = "com.harvik.keltrin-test-" + std::to_string(std::random_device()());
#else
  TempDir root;
  // With XDG_DATA_HOME set to an absolute path, roaming_app_data returns that path exactly, so the
  // test never writes into the user's real data folder.
  ASSERT_EQ(setenv("XDG_DATA_HOME", utf8(root.path()).c_str(), 1), 0);
  auto roaming = platform::system_known_folders().roaming_app_data();
  ASSERT_TRUE(roaming);
  EXPECT_EQ(*roaming, root.path());
  const std::string identifier(kIdentifier);
#endif
  ASSERT_TRUE(roaming->is_absolute());
  {
    auto db = open_database(platform::system_known_folders(), identifier);
    ASSERT_TRUE(db) << db.error();
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(*roaming / identifier / "keltrin.db"));
#ifdef _WIN32
  std::filesystem::remove_all(*roaming / identifier);
#endif
}

#ifndef _WIN32
TEST(KnownFoldersTest, StandInFollowsTheXdgRules) {
  struct Case {
    const char* xdg_data_home;
    const char* home;
    std::optional<std::string> expected;
  };
  // An absolute XDG_DATA_HOME wins. If it is empty, relative or unset, the result is
  // HOME/.local/share. Without an absolute HOME there is no folder.
  const std::vector<Case> cases = {
      {"/data/xdg", "/home/u", "/data/xdg"},
      {"", "/home/u", "/home/u/.local/share"},
      {"relative/dir", "/home/u", "/home/u/.local/share"},
      {nullptr, "/home/u", "/home/u/.local/share"},
      {nullptr, nullptr, std::nullopt},
      {nullptr, "relative", std::nullopt},
  };
  // HOME is saved and restored at the end. XDG_DATA_HOME is simply unset afterwards, because each
  // case sets or clears it.
  const char* saved_home = std::getenv("HOME");
  const std::optional<std::string> home_before =
      saved_home ? std::optional<std::string>(saved_home) : std::nullopt;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.xdg_data_home ? c.xdg_data_home : "(unset)") + " / " +
                 (c.home ? c.home : "(unset)"));
    // The conditional operator is used only for its side effect. setenv and unsetenv both return
    // int, so both branches have the same type.
    c.xdg_data_home ? setenv("XDG_DATA_HOME", c.xdg_data_home, 1) : unsetenv("XDG_DATA_HOME");
    c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
    auto folder = platform::system_known_folders().roaming_app_data();
    EXPECT_EQ(folder ? std::optional<std::string>(folder->string()) : std::nullopt, c.expected);
  }
  home_before ? setenv("HOME", home_before->c_str(), 1) : unsetenv("HOME");
  unsetenv("XDG_DATA_HOME");
}
#endif

}  // namespace
}  // namespace keltrin::database
