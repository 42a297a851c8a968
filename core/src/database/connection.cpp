#include "database/connection.h"

#include <sqlite3.h>

#include <exception>
#include <optional>
#include <system_error>
#include <type_traits>
#include <utility>

#include "database/migrations.h"
#include "logging/log.h"
#include "util/unicode.h"

namespace keltrin::database {
namespace {

constexpr std::string_view kTarget = "keltrin_lib::database::connection";

// Read-write, created when missing, URI names allowed, and no mutex inside SQLite: the Database
// lock already serialises every use of the connection.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

// Foreign keys are off by default in SQLite and belong to the connection, so every open must turn
// them on: the deletes rely on ON DELETE CASCADE. The synchronous mode is left at SQLite's default,
// FULL, in both builds; setting it here would read the file header, and a file that is not a
// database must fail at the migration's first query, not before.
constexpr const char* kConnectionPragmas = "PRAGMA foreign_keys = ON;";

// Decodes one UTF-8 sequence at `i`; nothing for a malformed, overlong or surrogate sequence.
[[maybe_unused]] std::optional<char32_t> next_utf8(std::string_view s, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  int length = lead < 0x80           ? 1
               : (lead >> 5) == 0x6  ? 2
               : (lead >> 4) == 0xE  ? 3
               : (lead >> 3) == 0x1E ? 4
                                     : 0;
  if (length == 0 || i + length > s.size()) return std::nullopt;
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    const auto cont = static_cast<unsigned char>(s[i + k]);
    if ((cont & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (cont & 0x3F);
  }
  static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kMinimum[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  i += length;
  return c;
}

// The path as UTF-8, or nothing when it is not valid Unicode (bytes that are not UTF-8 on Linux,
// unpaired surrogates on Windows). With `lossy`, bad units become U+FFFD instead.
// A template so that only the branch for this build's unit type is compiled.
template <class Native>
std::optional<std::string> native_utf8(const Native& native, bool lossy) {
  std::string out;
  if constexpr (sizeof(typename Native::value_type) == 1) {
    for (std::size_t i = 0; i < native.size();) {
      if (auto c = next_utf8(native, i)) {
        util::append_utf8(out, *c);
      } else if (lossy) {
        util::append_utf8(out, 0xFFFD);
        ++i;
      } else {
        return std::nullopt;
      }
    }
  } else {
    // UTF-16 code units; read unsigned so the same text compiles for either unit type.
    auto unit = [&](std::size_t k) {
      return static_cast<char32_t>(static_cast<std::make_unsigned_t<typename Native::value_type>>(native[k]));
    };
    for (std::size_t i = 0; i < native.size(); ++i) {
      char32_t c = unit(i);
      const bool high = c >= 0xD800 && c <= 0xDBFF;
      if (high && i + 1 < native.size() && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
        ++i;
      } else if (c >= 0xD800 && c <= 0xDFFF) {
        if (!lossy) return std::nullopt;
        c = 0xFFFD;
      }
      util::append_utf8(out, c);
    }
  }
  return out;
}

std::optional<std::string> path_utf8(const std::filesystem::path& path, bool lossy) {
  return native_utf8(path.native(), lossy);
}

std::string display(const std::filesystem::path& path) {
  return *path_utf8(path, true);
}

Result<Connection> open_connection(const std::filesystem::path& file) {
  auto utf8 = path_utf8(file, false);
  if (!utf8) return Err(fmt::format("Invalid path: {}", display(file)));
  auto connection = Connection::open(*utf8, kOpenFlags);
  if (!connection) return connection;
  sqlite3_extended_result_codes(connection->raw(), 1);
  if (sqlite3_busy_timeout(connection->raw(), kBusyTimeoutMs) != SQLITE_OK)
    return Err(connection->last_error());
  KELTRIN_TRY(connection->execute_batch(kConnectionPragmas));
  return connection;
}

}  // namespace

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    switch (ch) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(ch));
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

// ---- Database ----

struct Database::Shared {
  explicit Shared(Connection c) : connection(std::move(c)) {}
  std::mutex mutex;
  Connection connection;
  bool poisoned = false;
};

Database::Database(Connection connection) : conn_(std::make_shared<Shared>(std::move(connection))) {}

Database::Guard::Guard(Shared& shared)
    : lock_(shared.mutex),
      shared_(&shared),
      connection_(&shared.connection),
      exceptions_at_entry_(std::uncaught_exceptions()) {}

Database::Guard::~Guard() {
  // Leaving by an exception may leave a statement or transaction half done.
  if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_entry_) shared_->poisoned = true;
}

Database::Guard Database::lock_connection() const {
  Guard guard(*conn_);
  if (conn_->poisoned) throw PoisonedLock();
  return guard;
}

void Database::close() const {
  // Also when poisoned: closing rolls back whatever the failed holder left open.
  std::lock_guard lock(conn_->mutex);
  conn_->connection.close();
}

// ---- open ----

Result<Database> open_database_in(const std::filesystem::path& app_data_dir) {
  LOG_DEBUG(kTarget, "app data directory: {}", debug_quoted(display(app_data_dir)));

  std::error_code error;
  const auto status = std::filesystem::status(app_data_dir, error);
  if (error || status.type() == std::filesystem::file_type::not_found) {
    LOG_DEBUG(kTarget, "creating app data directory");
    std::error_code create_error;
    std::filesystem::create_directories(app_data_dir, create_error);
    if (create_error) return Err(create_error.message());
  }

  const auto file = app_data_dir / kDatabaseFileName;
  LOG_DEBUG(kTarget, "database path: {}", debug_quoted(display(file)));

  KELTRIN_TRY_ASSIGN(auto connection, open_connection(file));
  LOG_DEBUG(kTarget, "connection opened successfully");

  LOG_DEBUG(kTarget, "running migrations");
  // On failure the connection closes as it goes out of scope here.
  KELTRIN_TRY(run_migrations(connection));
  LOG_DEBUG(kTarget, "migrations completed");
  return Database(std::move(connection));
}

Result<Database> open_database(const platform::KnownFolders& folders, std::string_view identifier) {
  auto roaming = folders.roaming_app_data();
  if (!roaming) return Err("unknown path");
  return open_database_in(*roaming / std::filesystem::path(std::string(identifier)));
}

}  // namespace keltrin::database
