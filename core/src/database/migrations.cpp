#include "database/migrations.h"

#include <sqlite3.h>

#include <array>
#include <string_view>

#include "logging/log.h"

// The column defaults call unixepoch(), which SQLite has had since 3.38.
static_assert(SQLITE_VERSION_NUMBER >= 3038000, "SQLite 3.38 or later is required");

namespace keltrin::database {
namespace {

constexpr std::string_view kTarget = "keltrin_lib::database::migrations";

// Each runs as a statement of its own, in this order. `scripts` names `folders` before it exists;
// SQLite checks foreign keys only when rows change, so the order of creation is free.
constexpr std::array<std::string_view, 8> kSchema = {
    R"(CREATE TABLE IF NOT EXISTS profiles (
      id TEXT PRIMARY KEY,
      name TEXT NOT NULL,
      version INTEGER NOT NULL,
      revision_id TEXT NOT NULL,
      last_synced_at INTEGER,
      script_json TEXT NOT NULL,
      created_at INTEGER NOT NULL DEFAULT (unixepoch()),
      updated_at INTEGER NOT NULL DEFAULT (unixepoch())
    ))",
    R"(CREATE TABLE IF NOT EXISTS scripts (
      id TEXT PRIMARY KEY,
      name TEXT NOT NULL,
      description TEXT,
      folder TEXT,
      loop_count INTEGER NOT NULL DEFAULT 1,
      trigger_mode TEXT NOT NULL DEFAULT 'hold_loop',
      trigger_hotkey TEXT,
      meta_json TEXT,
      created_at INTEGER NOT NULL DEFAULT (unixepoch()),
      updated_at INTEGER NOT NULL DEFAULT (unixepoch()),
      FOREIGN KEY (folder) REFERENCES folders(name) ON DELETE SET NULL
    ))",
    R"(CREATE TABLE IF NOT EXISTS actions (
      id INTEGER PRIMARY KEY AUTOINCREMENT,
      script_id TEXT NOT NULL,
      type TEXT NOT NULL,
      data_json TEXT NOT NULL,
      position INTEGER NOT NULL,
      _id TEXT NOT NULL,
      FOREIGN KEY (script_id) REFERENCES scripts(id) ON DELETE CASCADE
    ))",
    R"(CREATE TABLE IF NOT EXISTS folders (
      name TEXT PRIMARY KEY,
      created_at INTEGER NOT NULL DEFAULT (unixepoch())
    ))",
    R"(CREATE TABLE IF NOT EXISTS settings (
      key TEXT PRIMARY KEY,
      value_json TEXT NOT NULL
    ))",
    "CREATE INDEX IF NOT EXISTS idx_scripts_folder ON scripts(folder)",
    "CREATE INDEX IF NOT EXISTS idx_actions_script_id ON actions(script_id)",
    "CREATE INDEX IF NOT EXISTS idx_actions_position ON actions(script_id, position)",
};

// Set once, on the connection that creates the file. The journal mode is stored in the file; the
// other two belong to this connection only.
constexpr const char* kNewFilePragmas =
    "PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;";

Result<std::int32_t> read_user_version(Connection& connection) {
  KELTRIN_TRY_ASSIGN(auto statement, connection.prepare("PRAGMA user_version"));
  KELTRIN_TRY_ASSIGN(const bool row, statement.step());
  if (!row) return Err("PRAGMA user_version returned no row");
  KELTRIN_TRY_ASSIGN(const std::int64_t version, statement.integer(0));
  return static_cast<std::int32_t>(version);
}

Result<void> write_user_version(Connection& connection) {
  return connection.execute(fmt::format("PRAGMA user_version = {}", kSchemaVersion));
}

// Whether there is a scripts table without trigger_hotkey. The statement is gone when this returns,
// so the caller's next statement does not find a read of this one still open.
Result<bool> scripts_lack_hotkey_column(Connection& connection) {
  constexpr std::string_view kColumnsSql =
      "SELECT EXISTS(SELECT 1 FROM pragma_table_info('scripts')),"
      " EXISTS(SELECT 1 FROM pragma_table_info('scripts') WHERE name = 'trigger_hotkey')";
  KELTRIN_TRY_ASSIGN(auto statement, connection.prepare(kColumnsSql));
  KELTRIN_TRY(statement.step());
  KELTRIN_TRY_ASSIGN(const std::int64_t has_table, statement.integer(0));
  KELTRIN_TRY_ASSIGN(const std::int64_t has_column, statement.integer(1));
  return has_table != 0 && has_column == 0;
}

// A file whose tables an older release made before the schema had a version keeps that release's
// scripts table through CREATE ... IF NOT EXISTS, without trigger_hotkey, and would be marked
// current; every read of the scripts would fail on it at every start. Added as the step to version
// 3 adds it, nullable, so every existing script simply has no hotkey. Runs inside the write
// transaction that also writes the version, so the file never says current without the column.
Result<void> add_missing_hotkey_column(Connection& connection) {
  KELTRIN_TRY_ASSIGN(const bool lacking, scripts_lack_hotkey_column(connection));
  if (!lacking) return {};
  LOG_WARN(kTarget, "scripts table lacks the trigger_hotkey column, adding it");
  return connection.execute("ALTER TABLE scripts ADD COLUMN trigger_hotkey TEXT;");
}

// Every transaction below begins IMMEDIATE, not DEFERRED. Its first statements only read (the
// CREATE ... IF NOT EXISTS of tables that are there, the column check), and a deferred transaction
// that holds a read snapshot fails at once, without the busy handler, when it comes to its first
// write while another start writes the same file. Taking the write lock at BEGIN waits for that
// start through the busy timeout instead, and every later statement then has the file to itself.

Result<void> create_new_file(Connection& connection) {
  LOG_DEBUG(kTarget, "fresh database, creating tables");
  // Switching to write-ahead logging first takes a read lock, then upgrades it to write the header;
  // SQLite does not call the busy handler for that upgrade, so when another process is creating the
  // same new file at this moment the pragma fails at once, whatever the busy timeout. Tried again
  // within the same bound; each try starts afresh, and the three settings may be set twice.
  auto set = retry_while_busy(connection, [&] { return connection.execute_batch(kNewFilePragmas); });
  if (!set) return set;
  // The version is written in the same transaction as the schema: a start that fails half-way
  // leaves the file as it found it, and the next start takes this path again.
  KELTRIN_TRY_ASSIGN(auto transaction, Transaction::begin_immediate(connection));
  for (std::string_view statement : kSchema) {
    if (auto done = connection.execute(statement); !done) return done;
  }
  if (auto repaired = add_missing_hotkey_column(connection); !repaired) return repaired;
  if (auto written = write_user_version(connection); !written) return written;
  if (auto committed = transaction.commit(); !committed) return committed;
  LOG_DEBUG(kTarget, "tables created successfully");
  return {};
}

Result<void> apply_step(Connection& connection, std::int32_t version) {
  if (version != 3) return {};  // the step to version 2 changes none of these tables
  auto added = connection.execute("ALTER TABLE scripts ADD COLUMN trigger_hotkey TEXT;");
  if (added) return {};
  // Usually the column exists already, which is harmless. But when SQLite gave up the whole
  // transaction (an I/O error, a full disk), going on would write version 3 outside any
  // transaction for a table that lacks the column, and every later start would trust it.
  if (!connection.in_transaction()) return added;
  LOG_WARN(kTarget, "note: trigger_hotkey column may already exist: {}", added.error());
  return {};
}

Result<void> upgrade(Connection& connection, std::int32_t from) {
  LOG_DEBUG(kTarget, "upgrading from version {} to {}", from, kSchemaVersion);
  KELTRIN_TRY_ASSIGN(auto transaction, Transaction::begin_immediate(connection));
  for (std::int32_t next = from + 1; next <= kSchemaVersion; ++next) {
    LOG_DEBUG(kTarget, "applying migration to version {}", next);
    if (auto applied = apply_step(connection, next); !applied) return applied;
  }
  if (auto repaired = add_missing_hotkey_column(connection); !repaired) return repaired;
  // Inside the transaction, so the steps and the version land together or not at all.
  if (auto written = write_user_version(connection); !written) return written;
  if (auto committed = transaction.commit(); !committed) return committed;
  LOG_DEBUG(kTarget, "migration completed");
  return {};
}

// A file already at our version that an older start marked current without the column. Only read
// when nothing is missing, so a current file takes no write lock; when the column is missing it is
// looked for again under the write lock, where another start may have added it meanwhile.
Result<void> mend_current_file(Connection& connection) {
  KELTRIN_TRY_ASSIGN(const bool lacking, scripts_lack_hotkey_column(connection));
  if (!lacking) return {};
  KELTRIN_TRY_ASSIGN(auto transaction, Transaction::begin_immediate(connection));
  if (auto repaired = add_missing_hotkey_column(connection); !repaired) return repaired;
  return transaction.commit();
}

}  // namespace

Result<void> run_migrations(Connection& connection) {
  LOG_DEBUG(kTarget, "starting migrations");
  KELTRIN_TRY_ASSIGN(const std::int32_t stored, read_user_version(connection));
  LOG_DEBUG(kTarget, "existing version: {}", stored);
  LOG_DEBUG(kTarget, "current version: {}", kSchemaVersion);

  // Compared unsigned: a negative version (some other writer's) counts as newer than ours.
  const auto version = static_cast<std::uint32_t>(stored);
  Result<void> migrated;
  if (version == 0) {
    migrated = create_new_file(connection);
  } else if (version >= static_cast<std::uint32_t>(kSchemaVersion)) {
    LOG_DEBUG(kTarget, "database already at current version");
    // Only a file at our own version: one of a newer version is another release's to shape, and
    // is left as it is.
    if (version == static_cast<std::uint32_t>(kSchemaVersion)) migrated = mend_current_file(connection);
  } else {
    migrated = upgrade(connection, stored);
  }
  if (!migrated) return migrated;
  LOG_DEBUG(kTarget, "migrations completed");
  return {};
}

}  // namespace keltrin::database
