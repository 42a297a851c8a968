#include "repository/script_repository.h"

#include <cstdint>
#include <iterator>
#include <utility>

#include "json/reader.h"
#include "json/writer.h"
#include "logging/log.h"
#include "repository/clock.h"
#include "repository/lookup.h"
#include "repository/statements.h"

namespace keltrin::repository {
namespace {

using database::Connection;
using database::Statement;
using database::Transaction;
using records::Action;
using records::ActionInner;
using records::Script;

constexpr std::string_view kTarget = "keltrin_lib::repository::script_repository";

constexpr std::string_view kListSql =
    "SELECT id, name, description, folder, loop_count, trigger_mode, trigger_hotkey, meta_json\n"
    "        FROM scripts ORDER BY updated_at DESC";
constexpr std::string_view kGetSql =
    "SELECT id, name, description, folder, loop_count, trigger_mode, trigger_hotkey, meta_json\n"
    "        FROM scripts WHERE id = ?";
constexpr std::string_view kActionsSql =
    "SELECT type, data_json, _id FROM actions WHERE script_id = ? ORDER BY position";
constexpr std::string_view kInsertFolderSql = "INSERT OR IGNORE INTO folders (name) VALUES (?)";
// For an existing id the DO UPDATE clause governs the conflict on `id`, so the row is updated in
// place: created_at keeps its first value and no cascade removes the action rows. A plain
// INSERT OR REPLACE would delete the row and take its actions with it.
constexpr std::string_view kUpsertScriptSql =
    "INSERT OR REPLACE INTO scripts (id, name, description, folder, loop_count, trigger_mode, "
    "trigger_hotkey, meta_json, updated_at)\n"
    "        VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)\n"
    "        ON CONFLICT(id) DO UPDATE SET\n"
    "            name = excluded.name,\n"
    "            description = excluded.description,\n"
    "            folder = excluded.folder,\n"
    "            loop_count = excluded.loop_count,\n"
    "            trigger_mode = excluded.trigger_mode,\n"
    "            trigger_hotkey = excluded.trigger_hotkey,\n"
    "            meta_json = excluded.meta_json,\n"
    "            updated_at = excluded.updated_at";
constexpr std::string_view kDeleteActionsSql = "DELETE FROM actions WHERE script_id = ?";
constexpr std::string_view kInsertActionSql =
    "INSERT INTO actions (script_id, type, data_json, position, _id)\n"
    "        VALUES (?1, ?2, ?3, ?4, ?5)";

// The payload an older storage form kept alone in data_json, read by the row's `type` column.
// Whatever does not read gives the kind's empty payload; the text of another kind an "Unknown action"
// comment. Never fails.
ActionInner fallback_action(std::string_view type, std::string_view data_json) {
  using namespace records;
  auto value = json::parse_value(data_json);
  auto text = [&]() -> std::string {
    return value && value->kind() == json::Kind::String ? value->as_string() : std::string();
  };
  const auto kind = match_action_kind(type);
  if (!kind) return {Comment{"Unknown action"}};
  // No default: a kind added later must be given its reading here before the build passes.
  switch (*kind) {
    case ActionKind::Delay:
      return {Delay{value && value->kind() == json::Kind::Unsigned ? value->as_unsigned() : 0}};
    case ActionKind::MouseMoveRelative: {
      auto move = parse_mouse_move_relative_data(data_json);
      return {move ? MouseMoveRelative{move->x, move->y, move->duration} : MouseMoveRelative{}};
    }
    case ActionKind::MouseMoveAbsolute: {
      auto move = parse_mouse_move_absolute_data(data_json);
      return {move ? MouseMoveAbsolute{move->x, move->y, move->duration} : MouseMoveAbsolute{}};
    }
    case ActionKind::KeyDown:
      return {KeyDown{text()}};
    case ActionKind::KeyUp:
      return {KeyUp{text()}};
    case ActionKind::KeyPress:
      return {KeyPress{text()}};
    case ActionKind::MouseClick:
      return {MouseClick{text()}};
    case ActionKind::MouseDoubleClick:
      return {MouseDoubleClick{text()}};
    case ActionKind::MouseHold:
      return {MouseHold{text()}};
    case ActionKind::MouseRelease:
      return {MouseRelease{text()}};
    case ActionKind::MouseScroll:
      return {MouseScroll{text()}};
    case ActionKind::Comment:
      return {Comment{text()}};
    case ActionKind::SkipPoint:
      return {SkipPoint{}};
  }
  return {Comment{"Unknown action"}};
}

// Appends the action of the current row to `out`.
Result<void> read_action_row(const Statement& row, std::vector<Action>& out) {
  KELTRIN_TRY_ASSIGN(const std::string_view type, row.text_view(0));
  KELTRIN_TRY_ASSIGN(const std::string_view data_json, row.text_view(1));
  KELTRIN_TRY_ASSIGN(std::string id, row.text(2));

  // The kind inside data_json wins over the type column, even when they disagree.
  if (auto inner = records::parse_action_inner(data_json)) {
    out.push_back(Action{std::move(id), std::move(*inner)});
    return {};
  }
  LOG_WARN(kTarget, "failed to deserialize action, using fallback mapping for type: {}", type);
  out.push_back(Action{std::move(id), fallback_action(type, data_json)});
  return {};
}

// `scratch` is a buffer the caller keeps across scripts: the rows are gathered there and moved into
// a list of exactly their size, so a long listing does not grow (and free) every script's list step
// by step, which dominated its time.
Result<void> load_actions(Connection& connection, const std::string& script_id, std::vector<Action>& scratch,
                          std::vector<Action>& actions) {
  KELTRIN_TRY_ASSIGN(auto statement, connection.prepare_cached(kActionsSql));
  KELTRIN_TRY(statement.bind(1, std::string_view(script_id)));
  scratch.clear();
  for (;;) {
    KELTRIN_TRY_ASSIGN(const bool row, statement.step());
    if (!row) break;
    KELTRIN_TRY(read_action_row(statement, scratch));
  }
  actions.assign(std::make_move_iterator(scratch.begin()), std::make_move_iterator(scratch.end()));
  return {};
}

// meta_json that does not parse, or parses to null, means no meta: the column is the UI's, and a
// damaged value must not keep the script from loading.
std::optional<json::Value> read_meta(std::string_view meta_json) {
  auto value = json::parse_value(meta_json);
  if (!value || value->is_null()) return std::nullopt;
  return std::move(*value);
}

// One row of the scripts query into `script`, every member set anew, in the column order that decides
// which error a bad row reports. Filled in place: a listing reuses one script for every row.
Result<void> read_script_row(Connection& connection, const Statement& row, std::vector<Action>& scratch,
                             Script& script) {
  KELTRIN_TRY_ASSIGN(script.trigger_hotkey, row.optional_text(6));
  script.meta.reset();
  if (!row.is_null(7)) {
    KELTRIN_TRY_ASSIGN(const std::string_view meta_json, row.text_view(7));
    script.meta = read_meta(meta_json);
  }
  KELTRIN_TRY_ASSIGN(script.id, row.text(0));
  // Nested on the same locked connection while the scripts query is still open.
  KELTRIN_TRY(load_actions(connection, script.id, scratch, script.actions));
  KELTRIN_TRY_ASSIGN(script.name, row.text(1));
  KELTRIN_TRY_ASSIGN(script.description, row.optional_text(2));
  KELTRIN_TRY_ASSIGN(script.folder, row.optional_text(3));
  KELTRIN_TRY_ASSIGN(const std::int64_t loop_count, row.integer(4));
  // The unsigned count is kept as the signed integer with the same 64 bits, both ways.
  script.loop_count = static_cast<std::uint64_t>(loop_count);
  KELTRIN_TRY_ASSIGN(script.trigger_mode, row.text(5));
  return {};
}

std::optional<std::string> encode_meta(const std::optional<json::Value>& meta) {
  if (!meta) return std::nullopt;
  return json::to_json(*meta);
}

Result<void> save_in_transaction(Connection& connection, const Script& script) {
  KELTRIN_TRY_ASSIGN(auto transaction, Transaction::begin(connection));
  const std::optional<std::string> meta_json = encode_meta(script.meta);
  const std::int64_t updated_at = unix_seconds_now();
  if (script.folder) KELTRIN_TRY(run(connection, kInsertFolderSql, *script.folder));
  KELTRIN_TRY(run(connection, kUpsertScriptSql, script.id, script.name, script.description, script.folder,
                  static_cast<std::int64_t>(script.loop_count), script.trigger_mode, script.trigger_hotkey,
                  meta_json, updated_at));
  KELTRIN_TRY(run(connection, kDeleteActionsSql, script.id));
  KELTRIN_TRY_ASSIGN(auto insert, connection.prepare_cached(kInsertActionSql));
  std::int64_t position = 0;
  std::string data_json;
  for (const Action& action : script.actions) {
    data_json = records::encode_action_inner(action.inner);
    KELTRIN_TRY(bind_all(insert, script.id, records::action_kind_name(action.inner.kind()), data_json,
                         position++, action._id));
    KELTRIN_TRY(insert.run());
  }
  return transaction.commit();
}

Result<bool> folder_exists(Connection& connection, std::string_view name) {
  KELTRIN_TRY_ASSIGN(auto statement,
                     connection.prepare_cached("SELECT EXISTS(SELECT 1 FROM folders WHERE name = ?)"));
  KELTRIN_TRY(statement.bind(1, name));
  KELTRIN_TRY_ASSIGN(const bool row, statement.step());
  if (!row) return Err("Query returned no rows");
  KELTRIN_TRY_ASSIGN(const std::int64_t value, statement.integer(0));
  return value != 0;
}

Result<std::int64_t> folder_created_at(Connection& connection, std::string_view name) {
  KELTRIN_TRY_ASSIGN(auto statement,
                     connection.prepare_cached("SELECT created_at FROM folders WHERE name = ?"));
  KELTRIN_TRY(statement.bind(1, name));
  KELTRIN_TRY_ASSIGN(const bool row, statement.step());
  if (!row) return Err("Query returned no rows");
  return statement.integer(0);
}

// The steps of a rename between two different names, inside the caller's transaction. Returns
// false when the old folder does not exist (nothing to do, and nothing done).
Result<bool> rename_in_transaction(Connection& connection, std::string_view old_name,
                                   std::string_view new_name) {
  KELTRIN_TRY_ASSIGN(const bool old_exists, folder_exists(connection, old_name));
  if (!old_exists) return false;
  KELTRIN_TRY_ASSIGN(const bool new_exists, folder_exists(connection, new_name));
  if (new_exists) {
    LOG_WARN(kTarget, "rename_folder() failed - folder already exists");
    return Err(fmt::format("Folder '{}' already exists", new_name));
  }
  KELTRIN_TRY_ASSIGN(const std::int64_t created_at, folder_created_at(connection, old_name));
  // The new row first and the old one last: scripts.folder refers to folders(name) with foreign
  // keys enforced and no ON UPDATE CASCADE, so every script must always name an existing folder.
  KELTRIN_TRY(run(connection, "INSERT INTO folders (name, created_at) VALUES (?, ?)", new_name, created_at));
  KELTRIN_TRY(run(connection, "UPDATE scripts SET folder = ? WHERE folder = ?", new_name, old_name));
  KELTRIN_TRY(run(connection, "DELETE FROM folders WHERE name = ?", old_name));
  return true;
}

}  // namespace

Result<std::vector<Script>> ScriptRepo::list() const {
  std::vector<Script> scripts;
  KELTRIN_TRY(list_each([&scripts](Script& script) { scripts.push_back(std::move(script)); }));
  return scripts;
}

Result<void> ScriptRepo::list_each(const std::function<void(Script&)>& visit) const {
  LOG_DEBUG(kTarget, "list() called");
  auto guard = db.lock_connection();
  auto& connection = guard.connection();
  KELTRIN_TRY_ASSIGN(auto statement, connection.prepare_cached(kListSql));
  // One script is filled row after row: what a visitor leaves in it (the capacity of its lists and
  // texts) is reused by the next row.
  Script script;
  std::vector<Action> scratch;
  for (;;) {
    KELTRIN_TRY_ASSIGN(const bool row, statement.step());
    if (!row) return {};
    KELTRIN_TRY(read_script_row(connection, statement, scratch, script));
    visit(script);
  }
}

Result<Script> ScriptRepo::get(std::string_view id) const {
  LOG_DEBUG(kTarget, "get() called with id: {}", id);
  auto guard = db.lock_connection();
  auto& connection = guard.connection();
  KELTRIN_TRY_ASSIGN(auto statement, connection.prepare_cached(kGetSql));
  KELTRIN_TRY(statement.bind(1, id));
  KELTRIN_TRY_ASSIGN(const bool row, statement.step());
  if (!row) return Err("Query returned no rows");
  std::vector<Action> scratch;
  Script script;
  KELTRIN_TRY(read_script_row(connection, statement, scratch, script));
  return script;
}

Result<void> ScriptRepo::save(const Script& script) const {
  LOG_DEBUG(kTarget, "save() called with script id: {}, name: {}", script.id, script.name);
  auto guard = db.lock_connection();
  auto& connection = guard.connection();
  KELTRIN_TRY(
      database::retry_while_busy(connection, [&] { return save_in_transaction(connection, script); }));
  LOG_DEBUG(kTarget, "save() successful");
  return {};
}

Result<void> ScriptRepo::remove(std::string_view id) const {
  LOG_DEBUG(kTarget, "delete() called with id: {}", id);
  auto guard = db.lock_connection();
  // The action rows go through ON DELETE CASCADE; foreign keys are on for every connection.
  KELTRIN_TRY(run(guard.connection(), "DELETE FROM scripts WHERE id = ?", id));
  LOG_DEBUG(kTarget, "delete() successful");
  return {};
}

Result<std::vector<std::string>> ScriptRepo::list_folders() const {
  LOG_DEBUG(kTarget, "list_folders() called");
  std::vector<std::string> names;
  auto guard = db.lock_connection();
  KELTRIN_TRY_ASSIGN(auto statement, guard->prepare_cached("SELECT name FROM folders ORDER BY name"));
  for (;;) {
    KELTRIN_TRY_ASSIGN(const bool row, statement.step());
    if (!row) break;
    KELTRIN_TRY_ASSIGN(std::string name, statement.text(0));
    names.push_back(std::move(name));
  }
  LOG_DEBUG(kTarget, "list_folders() returning {} folders", names.size());
  return names;
}

Result<void> ScriptRepo::save_folder(std::string_view name) const {
  LOG_DEBUG(kTarget, "save_folder() called with name: {}", name);
  auto guard = db.lock_connection();
  KELTRIN_TRY(run(guard.connection(), kInsertFolderSql, name));
  LOG_DEBUG(kTarget, "save_folder() successful");
  return {};
}

Result<void> ScriptRepo::delete_folder(std::string_view name) const {
  LOG_DEBUG(kTarget, "delete_folder() called with name: {}", name);
  auto guard = db.lock_connection();
  auto& connection = guard.connection();
  KELTRIN_TRY(database::retry_while_busy(connection, [&]() -> Result<void> {
    KELTRIN_TRY_ASSIGN(auto transaction, Transaction::begin(connection));
    // Done here rather than left to ON DELETE SET NULL, so the outcome does not hang on the schema.
    KELTRIN_TRY(run(connection, "UPDATE scripts SET folder = NULL WHERE folder = ?", name));
    KELTRIN_TRY(run(connection, "DELETE FROM folders WHERE name = ?", name));
    return transaction.commit();
  }));
  LOG_DEBUG(kTarget, "delete_folder() successful");
  return {};
}

Result<void> ScriptRepo::rename_folder(std::string_view old_name, std::string_view new_name) const {
  LOG_DEBUG(kTarget, "rename_folder() called with old_name: {}, new_name: {}", old_name, new_name);
  if (old_name == new_name) {
    LOG_DEBUG(kTarget, "rename_folder() skipped (same name)");
    return {};
  }
  auto guard = db.lock_connection();
  auto& connection = guard.connection();
  // The existence checks read before the first write: another process that writes in between makes
  // the upgrade to a write fail at once, which only a fresh try of the whole rename can get past.
  auto rename = [&]() -> Result<bool> {
    KELTRIN_TRY_ASSIGN(auto transaction, Transaction::begin(connection));
    auto done = rename_in_transaction(connection, old_name, new_name);
    if (!done) return done;  // the transaction guard rolls back
    KELTRIN_TRY(transaction.commit());
    return done;
  };
  KELTRIN_TRY_ASSIGN(const bool renamed, database::retry_while_busy(connection, rename));
  if (renamed) {
    LOG_DEBUG(kTarget, "rename_folder() successful");
  } else {
    LOG_DEBUG(kTarget, "rename_folder() skipped - old folder does not exist");
  }
  return {};
}

Result<ScriptRepo> get_script_repo(
    const std::function<std::optional<database::Database>()>& find_database_state) {
  return make_repo<ScriptRepo>("get_script_repo", find_database_state);
}

}  // namespace keltrin::repository
