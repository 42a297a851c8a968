// ProfileRepo: stored profiles (a header and one engine macro) in the table `profiles` of the one
// database. Profiles are independent of scripts and folders.
//
// Every operation writes its "called" line, then holds the connection lock for its whole duration.
// Each write is one statement, so it takes effect whole or not at all. Failures are returned as the
// text of the statement that failed, "Query returned no rows" for a missing id, or the macro
// decoder's message for a stored macro that does not read.
//
// Thread safety: as ScriptRepo; profile and script operations share the one connection lock.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "database/connection.h"
#include "records/profile.h"
#include "util/result.h"

namespace keltrin::repository {

class ProfileRepo {
 public:
  explicit ProfileRepo(database::Database db) : db(std::move(db)) {}

  // The headers of all profiles, the most recently saved first (the macros are not read).
  Result<std::vector<records::ProfileMetadata>> list() const;
  // One profile, header and macro.
  Result<records::ProfileData> get(std::string_view id) const;
  // Inserts the profile or replaces its header and macro in place.
  Result<void> save(const records::ProfileData& profile) const;
  // Deletes the profile; a missing id is no error. (The `delete` operation.)
  Result<void> remove(std::string_view id) const;

  database::Database db;
};

// The getter the profile commands use: as get_script_repo, with its own log texts.
Result<ProfileRepo> get_repo(const std::function<std::optional<database::Database>()>& find_database_state);

}  // namespace keltrin::repository
