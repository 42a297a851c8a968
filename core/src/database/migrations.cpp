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

Result<void> create_new_file(Connection& connection) {
  LOG_DEBUG(kTarget, "fresh database, creating tables");
  // Switching to write-ahead logging first takes a read lock, then upgrades it to write the header;
  // SQLite does not call the busy handler for that upgrade, so when another process is creating the
  // same new file at this moment the pragma fails at once, whatever the busy timeout. Tried again
  // within the same bound; each try starts afresh, and the three settings may be set twice.
  auto set = retry_while_busy(connection, [&] { return connection.execute_batch(kNewFilePragmas); });
  if (!set) return set;
  // Where some tables exist already, their statements only read: another process's write before the
  // first table this one creates makes that creation fail at once, and only a fresh try gets past.
  auto created = retry_while_busy(connection, [&]() -> Result<void> {
    KELTRIN_TRY_ASSIGN(auto transaction, Transaction::begin(connection));
    for (std::string_view statement : kSchema) {
      if (auto done = connection.execute(statement); !done) return done;
    }
    return transaction.commit();
  });
  if (!created) return created;
  // Written after the commit: a process that ends in between leaves version 0, and the next start
  // takes this path again, which finds every table and index in place.
  if (auto written = write_user_version(connection); !written) return written;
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
  // No retry needed here: the first statement already writes, and a write that starts the
  // transaction's snapshot waits for another process's lock through SQLite's busy timeout.
  KELTRIN_TRY_ASSIGN(auto transaction, Transaction::begin(connection));
  for (std::int32_t next = from + 1; next <= kSchemaVersion; ++next) {
    LOG_DEBUG(kTarget, "applying migration to version {}", next);
    if (auto applied = apply_step(connection, next); !applied) return applied;
  }
  // Inside the transaction, so the steps and the version land together or not at all.
  if (auto written = write_user_version(connection); !written) return written;
  if (auto committed = transaction.commit(); !committed) return committed;
  LOG_DEBUG(kTarget, "migration completed");
  return {};
}

// A file whose tables an older release made before the schema had a version keeps that release's
// scripts table through CREATE ... IF NOT EXISTS, without trigger_hotkey, and is then marked
// current; every read of the scripts would fail on it at every start. Added as the step to version
// 3 adds it, nullable, so every existing script simply has no hotkey.
Result<void> add_missing_hotkey_column(Connection& connection) {
  constexpr std::string_view kColumnsSql =
      "SELECT EXISTS(SELECT 1 FROM pragma_table_info('scripts')),"
      " EXISTS(SELECT 1 FROM pragma_table_info('scripts') WHERE name = 'trigger_hotkey')";
  KELTRIN_TRY_ASSIGN(auto statement, connection.prepare(kColumnsSql));
  KELTRIN_TRY(statement.step());
  KELTRIN_TRY_ASSIGN(const std::int64_t has_table, statement.integer(0));
  KELTRIN_TRY_ASSIGN(const std::int64_t has_column, statement.integer(1));
  if (has_table == 0 || has_column != 0) return {};
  LOG_WARN(kTarget, "scripts table lacks the trigger_hotkey column, adding it");
  return connection.execute("ALTER TABLE scripts ADD COLUMN trigger_hotkey TEXT;");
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
  } else {
    migrated = upgrade(connection, stored);
  }
  if (!migrated) return migrated;
  // Only a file that now stands at our version: one of a newer version is another release's to
  // shape, and is left as it is.
  if (version <= static_cast<std::uint32_t>(kSchemaVersion)) {
    if (auto repaired = add_missing_hotkey_column(connection); !repaired) return repaired;
  }
  LOG_DEBUG(kTarget, "migrations completed");
  return {};
}

}  // namespace keltrin::database
