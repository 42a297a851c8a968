// The one connection to the library file, and the Database handle through which the whole process
// shares it.
//
// open_database finds the application-data directory (the roaming application-data folder plus the
// application identifier, or a directory the caller names), creates it when it is missing, opens
// keltrin.db in it with the program's connection settings and migrates the schema. The resulting
// Database is copied freely: every copy shares the same connection and the same lock. The program
// closes the connection when it ends cleanly (close), so that SQLite folds its write-ahead log
// into keltrin.db and the file alone holds the library; otherwise it is closed when the last copy
// goes.
//
// Thread safety: a Database may be copied and used from any thread. Only the holder of the guard
// returned by lock_connection may touch the connection; SQLite's own per-connection mutex is off.
// The lock is not re-entrant: an operation holding it must not call another that takes it.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

#include "database/sqlite.h"
#include "platform/known_folders.h"
#include "util/result.h"

namespace keltrin::database {

inline constexpr std::string_view kDatabaseFileName = "keltrin.db";

// Thrown by lock_connection once an earlier holder left the lock by an exception, since the
// connection may then be in a state no operation expects. It ends only the task that meets it.
class PoisonedLock : public std::runtime_error {
 public:
  PoisonedLock() : std::runtime_error("database connection lock poisoned by an earlier failure") {}
};

class Database {
  struct Shared;

 public:
  // Exclusive use of the connection until the guard goes.
  class Guard {
   public:
    Guard(Guard&&) = default;
    ~Guard();
    Connection& connection() const { return *connection_; }
    Connection* operator->() const { return connection_; }

   private:
    friend class Database;
    Guard(Shared& shared);
    std::unique_lock<std::mutex> lock_;
    Shared* shared_;
    Connection* connection_;
    int exceptions_at_entry_;
  };

  // Wraps an open, migrated connection.
  explicit Database(Connection connection);

  // Blocks until the lock is free. Throws PoisonedLock when an earlier holder left by an exception.
  Guard lock_connection() const;

  // Closes the connection for every copy, once the operation that holds the lock (if any) is done.
  // Threads that are never joined may still come with an operation afterwards: their guard gives a
  // closed connection, on which every call fails with Connection::kClosedText. Closing again does
  // nothing.
  void close() const;

 private:
  std::shared_ptr<Shared> conn_;
};

// Opens the library in `identifier` under the user's roaming application-data folder, as the
// program does at start-up. Fails with "unknown path" when the folder cannot be found.
Result<Database> open_database(const platform::KnownFolders& folders, std::string_view identifier);

// Opens the library in `app_data_dir` itself (keltrin.db directly inside it), for tests and tools
// that keep their library elsewhere (the harness's --data-dir). Otherwise the same as above.
Result<Database> open_database_in(const std::filesystem::path& app_data_dir);

// A text as the log lines show paths: in double quotes, with backslashes, quotes and control
// characters escaped.
std::string debug_quoted(std::string_view text);

}  // namespace keltrin::database
