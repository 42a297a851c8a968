/*
 * Implements ProfileRepo over the profiles table. list reads only header columns, get reads one
 * row's header plus its stored macro JSON, save writes both with an upsert, and remove deletes by
 * id. Every method takes the connection lock for its whole body and uses cached prepared
 * statements. read_header is shared by list and get, which both place the header columns at
 * positions 0 to 4. save stamps each row with the current Unix seconds, and list returns rows
 * newest stamp first.
 */
#include "repository/profile_repository.h"

#include <cstdint>
#include <utility>

#include "logging/log.h"
#include "repository/clock.h"
#include "repository/lookup.h"
#include "repository/statements.h"

namespace keltrin::repository {
namespace {

using database::Statement;
using records::ProfileMetadata;

constexpr std::string_view kTarget = "keltrin_lib::repository";

// script_json is left out of this query, so listing never parses a macro.
constexpr std::string_view kListSql =
    "SELECT id, name, version, revision_id, last_synced_at FROM profiles ORDER BY updated_at DESC";
constexpr std::string_view kGetSql =
    "SELECT id, name, version, revision_id, last_synced_at, script_json FROM profiles WHERE id = ?";
// On a conflicting id, every column except id is updated in place, so save both inserts and
// replaces. ?7 carries the updated_at stamp that list orders by.
constexpr std::string_view kUpsertSql =
    "INSERT INTO profiles (id, name, version, revision_id, last_synced_at, script_json, updated_at)\n"
    "        VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)\n"
    "        ON CONFLICT(id) DO UPDATE SET\n"
    "            name = excluded.name,\n"
    "            version = excluded.version,\n"
    "            revision_id = excluded.revision_id,\n"
    "            last_synced_at = excluded.last_synced_at,\n"
    "            script_json = excluded.script_json,\n"
    "            updated_at = excluded.updated_at";

// The caller's statement must already be positioned on a row. Fails on the first column that does
// not read, in column order.
Result<ProfileMetadata> read_header(const Statement& row) {
  ProfileMetadata header;
  KELTRIN_TRY_ASSIGN(header.id, row.text(0));
  KELTRIN_TRY_ASSIGN(header.name, row.text(1));
  KELTRIN_TRY_ASSIGN(header.version, row.unsigned32(2));
  KELTRIN_TRY_ASSIGN(header.revision_id, row.text(3));
  // A NULL column leaves last_synced_at absent. A stored -1 reads back as 2^64-1.
  KELTRIN_TRY_ASSIGN(const std::optional<std::int64_t> last_synced_at, row.optional_integer(4));
  // The unsigned stamp is kept as the signed integer with the same 64 bits, both ways.
  if (last_synced_at) header.last_synced_at = static_cast<std::uint64_t>(*last_synced_at);
  return header;
}

}  // namespace

Result<std::vector<ProfileMetadata>> ProfileRepo::list() const {
  LOG_DEBUG(kTarget, "list() called");
  auto guard = db.lock_connection();
  KELTRIN_TRY_ASSIGN(auto statement, guard->prepare_cached(kListSql));
  std::vector<ProfileMetadata> headers;
  for (;;) {
    KELTRIN_TRY_ASSIGN(const bool row, statement.step());
    if (!row) break;
    KELTRIN_TRY_ASSIGN(ProfileMetadata header, read_header(statement));
    headers.push_back(std::move(header));
  }
  LOG_DEBUG(kTarget, "list() returning {} profiles", headers.size());
  return headers;
}

Result<records::ProfileData> ProfileRepo::get(std::string_view id) const {
  LOG_DEBUG(kTarget, "get() called with id: {}", id);
  auto guard = db.lock_connection();
  KELTRIN_TRY_ASSIGN(auto statement, guard->prepare_cached(kGetSql));
  KELTRIN_TRY(statement.bind(1, id));
  KELTRIN_TRY_ASSIGN(const bool row, statement.step());
  if (!row) return Err("Query returned no rows");
  // The macro first: a stored macro that does not read is the error reported, whatever the header.
  KELTRIN_TRY_ASSIGN(const std::string script_json, statement.text(5));
  KELTRIN_TRY_ASSIGN(records::MacroScript script, records::parse_macro_script(script_json));
  KELTRIN_TRY_ASSIGN(ProfileMetadata header, read_header(statement));
  LOG_DEBUG(kTarget, "get() successful");
  return records::ProfileData{std::move(header), std::move(script)};
}

Result<void> ProfileRepo::save(const records::ProfileData& profile) const {
  const auto& header = profile.metadata;
  LOG_DEBUG(kTarget, "save() called with profile id: {}, name: {}", header.id, header.name);
  auto guard = db.lock_connection();
  const std::string script_json = records::encode_macro_script(profile.script);
  // Taken from the wall clock in whole seconds, so saves within the same second share one stamp.
  const std::int64_t updated_at = unix_seconds_now();
  std::optional<std::int64_t> last_synced_at;
  // The reverse of read_header's cast: 2^64-1 is stored as -1.
  if (header.last_synced_at) last_synced_at = static_cast<std::int64_t>(*header.last_synced_at);

  KELTRIN_TRY(run(guard.connection(), kUpsertSql, header.id, header.name,
                  static_cast<std::int64_t>(header.version), header.revision_id, last_synced_at, script_json,
                  updated_at));
  LOG_DEBUG(kTarget, "save() successful");
  return {};
}

Result<void> ProfileRepo::remove(std::string_view id) const {
  LOG_DEBUG(kTarget, "delete() called with id: {}", id);
  auto guard = db.lock_connection();
  KELTRIN_TRY(run(guard.connection(), "DELETE FROM profiles WHERE id = ?", id));
  LOG_DEBUG(kTarget, "delete() successful");
  return {};
}

// Logs under the name get_repo and wraps a copy of the registered database handle, failing when
// none is found.
Result<ProfileRepo> get_repo(const std::function<std::optional<database::Database>()>& find_database_state) {
  return make_repo<ProfileRepo>("get_repo", find_database_state);
}

}  // namespace keltrin::repository
