// ScriptRepo: the macro library's scripts with their actions, and its folders, in the tables
// `scripts`, `actions` and `folders` of the one database.
//
// Every operation writes its "called" line, then holds the connection lock for all of its statements
// and returns with it released. Writes of several statements run in one deferred transaction that
// commits whole or is rolled back, and is tried again while another process's write keeps it from
// committing, up to the busy timeout's 5000 ms in all; a failure is returned as the text of the statement
// that failed (SQLite's message), "Query returned no rows" for a missing id, or "Folder '…' already exists".
// Every value reaches SQL as a bound parameter.
//
// Thread safety: a ScriptRepo holds only a copy of the shared handle; any number may exist and be
// used from any threads at once. The connection lock serialises their operations, so no operation
// ever sees another's half-done write.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/connection.h"
#include "records/script.h"
#include "util/result.h"

namespace keltrin::repository {

class ScriptRepo {
 public:
  explicit ScriptRepo(database::Database db) : db(std::move(db)) {}

  // All scripts with their actions, the most recently saved first.
  Result<std::vector<records::Script>> list() const;
  // One script with its actions.
  Result<records::Script> get(std::string_view id) const;
  // Inserts or updates the script (its folder created when missing) and replaces its actions.
  Result<void> save(const records::Script& script) const;
  // Deletes the script; its actions go with it. A missing id is no error. (The `delete` operation;
  // the word itself is taken in C++.)
  Result<void> remove(std::string_view id) const;

  // Folder names in byte order.
  Result<std::vector<std::string>> list_folders() const;
  // Creates the folder; an existing one is left as it is.
  Result<void> save_folder(std::string_view name) const;
  // Moves the folder's scripts out of every folder, then deletes it.
  Result<void> delete_folder(std::string_view name) const;
  // Moves the folder's scripts to `new_name`, which keeps the folder's creation time. A missing
  // folder or an equal name changes nothing; a taken name fails.
  Result<void> rename_folder(std::string_view old_name, std::string_view new_name) const;

  database::Database db;
};

// The getter the database commands use: looks the shared handle up with `find_database_state` and
// wraps a copy, or fails with "Database not initialized" when none is registered.
Result<ScriptRepo> get_script_repo(
    const std::function<std::optional<database::Database>()>& find_database_state);

}  // namespace keltrin::repository
