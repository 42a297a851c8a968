/*
 * Adapts the shell's state registry to the repository getters, which take a function that yields
 * the database.
 */
#include "app/repository_lookup.h"

#include <memory>
#include <optional>

#include "database/connection.h"

namespace keltrin::app {
namespace {

std::function<std::optional<database::Database>()> registered_database(const shell::AppHandle& app) {
  return [app]() -> std::optional<database::Database> {
    std::shared_ptr<database::Database> db = app.state<database::Database>();
    // Until start-up registers a Database the function yields none; otherwise it returns a copy of
    // the registered one.
    if (!db) return std::nullopt;
    return *db;
  };
}

}  // namespace

Result<repository::ScriptRepo> get_script_repo(const shell::AppHandle& app) {
  return repository::get_script_repo(registered_database(app));
}

Result<repository::ProfileRepo> get_repo(const shell::AppHandle& app) {
  return repository::get_repo(registered_database(app));
}

}  // namespace keltrin::app
