// The schema of the library file and the steps that bring an older file up to it.
//
// The schema version lives in the file header's user version. A new file (version 0) gets the whole
// schema at once; versions 1 and 2 get the missing steps inside one transaction; version 3 and above
// (a negative version included, compared as unsigned) are left as they are. One repair goes with
// them: a file that ends at version 3 with a scripts table that lacks trigger_hotkey (tables an
// older release made before the schema had a version) gets the column, nullable. Each change is
// made in one transaction together with the version it leads to, so a start that fails half-way
// leaves the file as it was.
//
// Thread safety: run_migrations works on a connection that nothing else in the process can reach
// yet (it runs while the database is being opened, before the handle is shared). Other connections
// to the same file (other starts of the program) may migrate it at the same moment: every write
// waits for theirs through the connection's busy timeout.
#pragma once

#include <cstdint>

#include "database/sqlite.h"
#include "util/result.h"

namespace keltrin::database {

inline constexpr std::int32_t kSchemaVersion = 3;

// Brings the file behind `connection` to kSchemaVersion. The error is SQLite's message for the
// statement that failed.
Result<void> run_migrations(Connection& connection);

}  // namespace keltrin::database
