/*
 * Wraps SQLite's C handles for the rest of the database code. A Connection owns the sqlite3 handle
 * and a small list of prepared statements kept for reuse. A Statement owns one prepared handle and
 * points back to the Connection that made it. When released, a cached statement is reset and
 * handed back to that list, and any other statement is finalized. A Transaction rolls back on
 * destruction unless commit succeeded. BusyRetry paces repeated attempts within the kBusyTimeoutMs
 * budget, using a RetryTimer so the clock and the sleeping can be replaced.
 */
#include "database/sqlite.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <utility>

#include <fmt/format.h>

namespace keltrin::database {
namespace {

// Names a storage class for type_error messages; any code other than the four value classes reads
// as null.
const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "integer";
    case SQLITE_FLOAT:
      return "real";
    case SQLITE_TEXT:
      return "text";
    case SQLITE_BLOB:
      return "blob";
    default:
      return "null";
  }
}

// Duration counts nanoseconds, so it converts to std::chrono::nanoseconds directly.
class SystemRetryTimer final : public RetryTimer {
 public:
  platform::Instant now() override { return platform::system_clock().now(); }
  void sleep(platform::Duration duration) override {
    std::this_thread::sleep_for(std::chrono::nanoseconds(duration));
  }
};

}  // namespace

RetryTimer& system_retry_timer() {
  // Never destroyed: a connection may still be used by a detached thread while the process exits.
  static auto* timer = new SystemRetryTimer;
  return *timer;
}

// ---- Statement ----

Statement::Statement(Connection* connection, sqlite3_stmt* handle, std::string cache_key)
    : connection_(connection), handle_(handle), cache_key_(std::move(cache_key)) {}

// The source is left with a null handle, so its destructor and release do nothing.
Statement::Statement(Statement&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)),
      handle_(std::exchange(other.handle_, nullptr)),
      cache_key_(std::move(other.cache_key_)) {}

// Our own handle goes first, back to the cache or finalized, before the other's is taken over.
Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    release();
    connection_ = std::exchange(other.connection_, nullptr);
    handle_ = std::exchange(other.handle_, nullptr);
    cache_key_ = std::move(other.cache_key_);
  }
  return *this;
}

Statement::~Statement() {
  release();
}

void Statement::release() {
  if (handle_ == nullptr) return;
  // A non-empty key means prepare_cached made this statement. Resetting it and clearing its
  // bindings means the next user starts with no pending rows and no values left from this use.
  if (!cache_key_.empty() && connection_ != nullptr) {
    sqlite3_reset(handle_);
    sqlite3_clear_bindings(handle_);
    connection_->give_back(std::move(cache_key_), handle_);
  } else {
    sqlite3_finalize(handle_);
  }
  handle_ = nullptr;
}

// SQLite records a bind failure on the connection, so its message comes from last_error.
Result<void> Statement::check_bind(int rc) {
  if (rc != SQLITE_OK) return Err(connection_->last_error());
  return {};
}

Result<void> Statement::bind(int index, std::string_view text) {
  // A null data pointer would bind NULL; an empty text must stay an empty text.
  const char* bytes = text.data() != nullptr ? text.data() : "";
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text need not outlive this call.
  return check_bind(sqlite3_bind_text64(handle_, index, bytes, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

Result<void> Statement::bind(int index, std::int64_t value) {
  return check_bind(sqlite3_bind_int64(handle_, index, value));
}

Result<void> Statement::bind(int index, const std::optional<std::string>& text) {
  return text ? bind(index, std::string_view(*text)) : bind_null(index);
}

Result<void> Statement::bind(int index, const std::optional<std::int64_t>& value) {
  return value ? bind(index, *value) : bind_null(index);
}

Result<void> Statement::bind_null(int index) {
  return check_bind(sqlite3_bind_null(handle_, index));
}

// Returns true for a row and false at the end. Any other code is counted by note_failure before
// its message is returned.
Result<bool> Statement::step() {
  const int rc = sqlite3_step(handle_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  connection_->note_failure(rc);
  return Err(connection_->last_error());
}

// Steps through to the end and discards rows. It resets on both paths so the statement releases
// its read and can run again.
Result<void> Statement::run() {
  for (;;) {
    auto more = step();
    if (!more) {
      sqlite3_reset(handle_);
      return Err(std::move(more).error());
    }
    if (!*more) break;
  }
  sqlite3_reset(handle_);
  return {};
}

// Produces messages like "column 0 (version) holds text, expected integer".
std::string Statement::type_error(int column, const char* expected) const {
  const char* name = sqlite3_column_name(handle_, column);
  return fmt::format("column {} ({}) holds {}, expected {}", column, name ? name : "?",
                     storage_class_name(sqlite3_column_type(handle_, column)), expected);
}

bool Statement::is_null(int column) const {
  return sqlite3_column_type(handle_, column) == SQLITE_NULL;
}

// The view points into SQLite's buffer and stays valid only until the statement steps, resets or
// is released.
Result<std::string_view> Statement::text_view(int column) const {
  if (sqlite3_column_type(handle_, column) != SQLITE_TEXT) return Err(type_error(column, "text"));
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(handle_, column));
  // The length, not the first zero byte, ends the text: JSON strings may hold U+0000.
  return std::string_view(bytes, static_cast<std::size_t>(sqlite3_column_bytes(handle_, column)));
}

Result<std::string> Statement::text(int column) const {
  KELTRIN_TRY_ASSIGN(const std::string_view view, text_view(column));
  return std::string(view);
}

// NULL becomes an empty optional. Any other non-text class is an error, not a conversion.
Result<std::optional<std::string>> Statement::optional_text(int column) const {
  if (sqlite3_column_type(handle_, column) == SQLITE_NULL) return std::optional<std::string>();
  KELTRIN_TRY_ASSIGN(std::string value, text(column));
  return std::optional<std::string>(std::move(value));
}

// Only the integer storage class is accepted: a real 3.0 or the text '3' fails instead of being
// converted.
Result<std::int64_t> Statement::integer(int column) const {
  if (sqlite3_column_type(handle_, column) != SQLITE_INTEGER) return Err(type_error(column, "integer"));
  return static_cast<std::int64_t>(sqlite3_column_int64(handle_, column));
}

Result<std::optional<std::int64_t>> Statement::optional_integer(int column) const {
  if (sqlite3_column_type(handle_, column) == SQLITE_NULL) return std::optional<std::int64_t>();
  KELTRIN_TRY_ASSIGN(const std::int64_t value, integer(column));
  return std::optional<std::int64_t>(value);
}

// Example: -1 and 4294967296 are rejected, while 4294967295 passes.
Result<std::uint32_t> Statement::unsigned32(int column) const {
  KELTRIN_TRY_ASSIGN(const std::int64_t value, integer(column));
  if (value < 0 || value > 0xFFFFFFFFLL) {
    const char* name = sqlite3_column_name(handle_, column);
    return Err(fmt::format("column {} ({}) holds {}, out of range for an unsigned 32-bit value", column,
                           name ? name : "?", value));
  }
  return static_cast<std::uint32_t>(value);
}

// ---- Connection ----

Result<Connection> Connection::open(const std::string& utf8_path, int flags) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(utf8_path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite hands out a handle even when the open fails; read its message before closing it.
    std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return Err(fmt::format("{}: {}", message, utf8_path));
  }
  return Connection(db);
}

// The source's cache is cleared because a moved-from vector need not be empty. Its close then
// finalizes nothing the new owner holds.
Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      cache_(std::move(other.cache_)),
      busy_failures_(other.busy_failures_),
      retry_timer_(other.retry_timer_) {
  other.cache_.clear();
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
    cache_ = std::move(other.cache_);
    other.cache_.clear();
    busy_failures_ = other.busy_failures_;
    retry_timer_ = other.retry_timer_;
  }
  return *this;
}

Connection::~Connection() {
  close();
}

// Cached statements are finalized first because sqlite3_close refuses to close while statements
// remain unfinalized. A second call finds nothing to do.
void Connection::close() {
  for (auto& entry : cache_) sqlite3_finalize(entry.handle);
  cache_.clear();
  if (db_ != nullptr) sqlite3_close(db_);
  db_ = nullptr;
}

std::string Connection::last_error() const {
  if (db_ == nullptr) return std::string(kClosedText);
  return sqlite3_errmsg(db_);
}

// A closed connection counts as outside any transaction.
bool Connection::in_transaction() const {
  return db_ != nullptr && sqlite3_get_autocommit(db_) == 0;
}

// Masks an extended code to its primary one: SQLITE_BUSY_SNAPSHOT, 517, gives 517 & 0xff = 5,
// which is SQLITE_BUSY, so it is counted.
void Connection::note_failure(int rc) {
  if ((rc & 0xff) == SQLITE_BUSY) ++busy_failures_;
}

Result<Statement> Connection::prepare(std::string_view sql) {
  if (db_ == nullptr) return Err(std::string(kClosedText));
  sqlite3_stmt* handle = nullptr;
  // The tail pointer is null, so only the first statement in `sql` is compiled. That makes execute
  // run a single statement; several statements need execute_batch.
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &handle, nullptr);
  if (rc != SQLITE_OK) {
    note_failure(rc);
    std::string message = last_error();
    sqlite3_finalize(handle);
    return Err(std::move(message));
  }
  // An empty cache key marks this statement for finalizing on release instead of reuse.
  return Statement(this, handle, std::string());
}

// The search starts from the newest entry. The entry is removed while checked out, so two live
// Statements never share a handle, and the same SQL requested twice at once gets a freshly
// prepared second handle.
Result<Statement> Connection::prepare_cached(std::string_view sql) {
  auto found =
      std::find_if(cache_.rbegin(), cache_.rend(), [&](const CachedEntry& e) { return e.sql == sql; });
  if (found != cache_.rend()) {
    sqlite3_stmt* handle = found->handle;
    std::string key = std::move(found->sql);
    // std::next(found).base() is the forward iterator to the same element that `found` refers to.
    cache_.erase(std::next(found).base());
    return Statement(this, handle, std::move(key));
  }
  auto fresh = prepare(sql);
  if (!fresh) return fresh;
  fresh->cache_key_ = std::string(sql);
  return fresh;
}

// The front entry is the oldest returned one, so it is finalized to make room.
void Connection::give_back(std::string key, sqlite3_stmt* handle) {
  if (cache_.size() >= kStatementCacheCapacity) {
    sqlite3_finalize(cache_.front().handle);
    cache_.erase(cache_.begin());
  }
  cache_.push_back({std::move(key), handle});
}

Result<void> Connection::execute(std::string_view sql) {
  KELTRIN_TRY_ASSIGN(auto statement, prepare(sql));
  return statement.run();
}

// sqlite3_exec runs each statement in turn and stops at the first error. Statements before it stay
// done.
Result<void> Connection::execute_batch(const std::string& sql) {
  if (db_ == nullptr) return Err(std::string(kClosedText));
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    note_failure(rc);
    std::string text = message != nullptr ? message : last_error();
    sqlite3_free(message);
    return Err(std::move(text));
  }
  return {};
}

// ---- Transaction ----

Result<Transaction> Transaction::begin(Connection& connection) {
  // DEFERRED takes no lock until the first read or write inside the transaction.
  KELTRIN_TRY(connection.execute("BEGIN DEFERRED"));
  return Transaction(&connection);
}

Result<Transaction> Transaction::begin_immediate(Connection& connection) {
  KELTRIN_TRY(connection.execute("BEGIN IMMEDIATE"));
  return Transaction(&connection);
}

Transaction::Transaction(Transaction&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)) {}

Transaction::~Transaction() {
  rollback_if_open();
}

// SQLite can end a transaction itself after some errors; ROLLBACK is sent only when one is still
// open. A null connection means it was committed or moved away.
void Transaction::rollback_if_open() {
  if (connection_ != nullptr && connection_->in_transaction()) {
    // A failed rollback is ignored: the error that brought us here is the one the caller reports.
    (void)connection_->execute("ROLLBACK");
  }
  connection_ = nullptr;
}

// A failed COMMIT, for example while busy, can leave the transaction open, so it is rolled back
// rather than leaving the connection inside it.
Result<void> Transaction::commit() {
  auto committed = connection_->execute("COMMIT");
  if (!committed) {
    rollback_if_open();
    return committed;
  }
  connection_ = nullptr;
  return {};
}

// ---- BusyRetry ----

BusyRetry::BusyRetry(RetryTimer& timer) : timer_(timer), start_(timer.now()) {}

// Returns false once kBusyTimeoutMs has passed since construction. Otherwise it sleeps the next
// delay in the table, repeating the last, 100 ms, and clips the sleep to what remains of the
// budget. Example: the first waits sleep 1, 2 and 5 ms, and with 3 ms left a 100 ms step sleeps 3
// ms.
bool BusyRetry::wait() {
  static constexpr std::array<int, 12> kDelaysMs = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
  constexpr platform::Duration kBudget = platform::Duration{kBusyTimeoutMs} * platform::kNanosPerMilli;
  const platform::Duration spent = timer_.now() - start_;
  if (spent >= kBudget) return false;
  const platform::Duration delay =
      platform::Duration{kDelaysMs[std::min(waits_, kDelaysMs.size() - 1)]} * platform::kNanosPerMilli;
  ++waits_;
  timer_.sleep(std::min(delay, kBudget - spent));
  return true;
}

}  // namespace keltrin::database
