// Small helpers the repositories share for running their SQL: bind a row of values in order and
// run a statement through the connection's statement cache.
//
// Thread safety: called only by the holder of the connection lock.
#pragma once

#include <string_view>
#include <utility>

#include "database/sqlite.h"
#include "util/result.h"

namespace keltrin::repository {

// Binds the values to parameters 1, 2, ... in order; stops at the first failure.
template <class... Values>
Result<void> bind_all(database::Statement& statement, const Values&... values) {
  int index = 0;
  Result<void> bound;
  ((bound ? (bound = statement.bind(++index, values), 0) : 0), ...);
  return bound;
}

// Prepares `sql` through the statement cache, binds the values and runs it to its end.
template <class... Values>
Result<void> run(database::Connection& connection, std::string_view sql, const Values&... values) {
  KELTRIN_TRY_ASSIGN(auto statement, connection.prepare_cached(sql));
  KELTRIN_TRY(bind_all(statement, values...));
  return statement.run();
}

}  // namespace keltrin::repository
