// A thin RAII layer over the SQLite C API: an owned connection, prepared statements (optionally kept
// in the connection's small statement cache), typed column reads and a transaction guard.
//
// Failures are values carrying SQLite's own message, read from the connection right after the call
// that failed (a later call, a finalize or a rollback, would overwrite it). Column reads check the
// stored type first, because SQLite would otherwise convert silently (NULL to "", text to 0).
//
// Thread safety: none of its own. A Connection is opened without SQLite's per-connection mutex; the
// caller serialises all use of it and of its statements (the program does so with the Database lock,
// database/connection.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "util/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace keltrin::database {

class Connection;

// How long a statement waits for another connection's lock (SQLite's busy timeout), and the budget
// within which a whole transaction that lost the write lock is tried again (retry_while_busy).
inline constexpr int kBusyTimeoutMs = 5000;

// What a transaction that lost the write lock waits with before it tries again; tests hand in
// virtual time.
class RetryTimer {
 public:
  virtual ~RetryTimer() = default;
  virtual platform::Instant now() = 0;
  virtual void sleep(platform::Duration duration) = 0;
};

// The process's monotonic clock and a real sleep. Safe from any thread.
RetryTimer& system_retry_timer();

// One prepared statement. Cached statements go back to their connection's cache when the object is
// destroyed (reset, bindings cleared); others are finalized. It must not outlive its connection.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Parameters are numbered from 1. Texts are bound with their length and copied by SQLite.
  Result<void> bind(int index, std::string_view text);
  Result<void> bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  Result<void> bind(int index, std::int64_t value);
  Result<void> bind(int index, const std::optional<std::string>& text);
  Result<void> bind(int index, const std::optional<std::int64_t>& value);
  Result<void> bind_null(int index);

  // Advances to the next row: true when a row is there, false when the statement is done.
  Result<bool> step();
  // Steps until done, for statements that return no rows of interest, and rewinds the statement so
  // that it can be bound and run again (its bindings stay until rebound).
  Result<void> run();

  // Typed reads of the current row; columns are numbered from 0. A NULL or a value of another
  // storage class fails with a type error naming the column.
  Result<std::string> text(int column) const;
  // The same without a copy; the view holds until the statement steps, resets or goes.
  Result<std::string_view> text_view(int column) const;
  bool is_null(int column) const;
  Result<std::optional<std::string>> optional_text(int column) const;
  Result<std::int64_t> integer(int column) const;
  Result<std::optional<std::int64_t>> optional_integer(int column) const;
  // An integer that must fit an unsigned 32-bit value; others fail with a range error.
  Result<std::uint32_t> unsigned32(int column) const;

 private:
  friend class Connection;
  Statement(Connection* connection, sqlite3_stmt* handle, std::string cache_key);
  Result<void> check_bind(int rc);
  std::string type_error(int column, const char* expected) const;
  void release();

  Connection* connection_ = nullptr;
  sqlite3_stmt* handle_ = nullptr;
  std::string cache_key_;  // empty for a statement outside the cache
};

// The owner of one sqlite3 handle; closes it (after finalizing its cached statements) on destruction.
class Connection {
 public:
  // Opens `utf8_path` with sqlite3_open_v2 and the given SQLITE_OPEN_* flags. The error is SQLite's
  // message followed by ": " and the path.
  static Result<Connection> open(const std::string& utf8_path, int flags);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // The handle; null once closed.
  sqlite3* raw() const { return db_; }
  // Finalizes the cached statements and closes the handle; no statement of this connection may be
  // left. From then on every call fails with kClosedText (and nothing is in a transaction), so a
  // caller that comes late meets an error rather than a closed handle. The last connection to a
  // file in write-ahead-log mode folds the log into the file as it closes and removes it.
  void close();
  bool is_open() const { return db_ != nullptr; }
  // SQLite's message for the latest failure on this connection.
  std::string last_error() const;
  // True while an explicit transaction is open.
  bool in_transaction() const;
  // How many calls on this connection have failed because another connection held or took a lock
  // SQLite needed (SQLITE_BUSY and its extended codes).
  std::uint64_t busy_failures() const { return busy_failures_; }
  // The timer retry_while_busy waits with; system_retry_timer() unless set. Not owned.
  RetryTimer& retry_timer() const { return *retry_timer_; }
  void set_retry_timer(RetryTimer& timer) { retry_timer_ = &timer; }

  Result<Statement> prepare(std::string_view sql);
  // Like prepare, through a cache of up to kStatementCacheCapacity statements, least recently used
  // evicted first. A statement that is handed out is not in the cache, so a nested use of the same
  // text prepares a second one.
  Result<Statement> prepare_cached(std::string_view sql);
  // Runs one statement to its end (rows, if any, are skipped).
  Result<void> execute(std::string_view sql);
  // Runs several ';'-separated statements with sqlite3_exec.
  Result<void> execute_batch(const std::string& sql);

  static constexpr std::size_t kStatementCacheCapacity = 16;
  static constexpr std::string_view kClosedText = "Database closed";

 private:
  friend class Statement;
  explicit Connection(sqlite3* db) : db_(db) {}
  void give_back(std::string key, sqlite3_stmt* handle);
  // Counts a failed call's result code if it is a busy one.
  void note_failure(int rc);

  struct CachedEntry {
    std::string sql;
    sqlite3_stmt* handle;
  };
  sqlite3* db_ = nullptr;
  std::vector<CachedEntry> cache_;  // most recently returned last
  std::uint64_t busy_failures_ = 0;
  RetryTimer* retry_timer_ = &system_retry_timer();
};

// A deferred transaction: "BEGIN DEFERRED" on begin, "COMMIT" on commit. Whenever the guard ends
// without a successful commit while the connection is still inside a transaction, it runs
// "ROLLBACK" and ignores a failure of the rollback itself, so the first error is the one reported.
class Transaction {
 public:
  static Result<Transaction> begin(Connection& connection);
  // The same with "BEGIN IMMEDIATE": the write lock is taken at the start, waiting through the busy
  // timeout like any first write, so no later statement of the transaction can meet another
  // connection's lock. For a transaction that reads before it writes and must not fail at its
  // first write while another connection writes.
  static Result<Transaction> begin_immediate(Connection& connection);
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  Result<void> commit();

 private:
  explicit Transaction(Connection* connection) : connection_(connection) {}
  void rollback_if_open();

  Connection* connection_;
};

// The waits between the tries of retry_while_busy: short at first, as SQLite's own busy handler
// waits, and never past kBusyTimeoutMs after the first try.
class BusyRetry {
 public:
  explicit BusyRetry(RetryTimer& timer);
  // Waits before the next try; false, without waiting, once the budget is spent.
  bool wait();

 private:
  RetryTimer& timer_;
  platform::Instant start_;
  std::size_t waits_ = 0;
};

// Runs `attempt`, a whole transaction (its BEGIN, its statements and its COMMIT, rolled back when it
// fails), and runs it again while it fails because another connection held or took the write lock,
// until kBusyTimeoutMs have passed since the first try; then its last failure is the result.
//
// SQLite's busy timeout alone does not cover a deferred transaction that reads before it writes:
// once it holds a read snapshot, its upgrade to a write fails at once, without the busy handler,
// when another connection holds the write lock or has committed since (a snapshot that has fallen
// behind can never be written from). Only a new transaction gets past that, so `attempt` must
// leave nothing behind when it fails.
template <class Attempt>
auto retry_while_busy(Connection& connection, Attempt&& attempt) -> decltype(attempt()) {
  BusyRetry retry(connection.retry_timer());
  for (;;) {
    const std::uint64_t busy_before = connection.busy_failures();
    auto result = attempt();
    if (result || connection.busy_failures() == busy_before || !retry.wait()) return result;
  }
}

}  // namespace keltrin::database
