// The shared body of the repository getters: look the registered database handle up and wrap a
// copy in a repository, or fail with "Database not initialized". `getter` names the getter in its
// log lines.
//
// Thread safety: `find_database_state` is called once, on the calling thread.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "database/connection.h"
#include "logging/log.h"
#include "util/result.h"

namespace keltrin::repository {

template <class Repo>
Result<Repo> make_repo(std::string_view getter,
                       const std::function<std::optional<database::Database>()>& find_database_state) {
  constexpr std::string_view kTarget = "keltrin_lib";
  LOG_DEBUG(kTarget, "{} getting database from app state", getter);
  auto found = find_database_state();
  if (!found) {
    LOG_ERROR(kTarget, "{} ERROR: Database not found in app state", getter);
    return Err("Database not initialized");
  }
  LOG_DEBUG(kTarget, "{} database found, creating repository", getter);
  return Repo(std::move(*found));
}

}  // namespace keltrin::repository
