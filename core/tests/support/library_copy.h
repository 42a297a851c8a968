// What a user who copies keltrin.db gets: the macro names a copy of that file alone holds, read
// read-only with SQLite. Whatever is left in a log beside the original cannot reach the copy, so a
// test that finds every macro here knows the file itself holds them.
//
// Thread safety: a free function on files of the caller's own.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace keltrin::testing {

inline std::vector<std::string> macro_names_in_copy_of(const std::filesystem::path& file) {
  TempDir elsewhere;
  const auto copy = elsewhere.path() / "copy.db";
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::copy_file(file, copy, error);
  if (error) {
    ADD_FAILURE() << "cannot copy " << file << ": " << error.message();
    return names;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(copy.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(db);
    sqlite3_close(db);
    return names;
  }
  sqlite3_stmt* select = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT name FROM scripts ORDER BY name", -1, &select, nullptr) != SQLITE_OK)
    ADD_FAILURE() << sqlite3_errmsg(db);
  while (select && sqlite3_step(select) == SQLITE_ROW)
    names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
  sqlite3_finalize(select);
  sqlite3_close(db);
  return names;
}

}  // namespace keltrin::testing
