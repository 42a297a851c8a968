// What the storage and command benchmarks share: the scripts they fill a library with, and the bare
// SQLite reading of the rows a listing reads, their common baseline.
//
// Thread safety: plain functions; a connection is used by one thread at a time.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "database/connection.h"
#include "records/script.h"
#include "repository/script_repository.h"

namespace keltrin::bench {

// A script of `actions` actions of five kinds in turn, with every optional member but the hotkey.
inline records::Script make_script(const std::string& id, int actions) {
  records::Script s;
  s.id = id;
  s.name = "Macro " + id;
  s.description = "benchmark script";
  s.loop_count = 1;
  s.trigger_mode = "hold_loop";
  s.folder = "Bench";
  s.meta = json::Value(json::Object{{"color", "blue"}, {"rev", 3}});
  for (int k = 0; k < actions; ++k) {
    const std::string aid = id + "-" + std::to_string(k);
    switch (k % 5) {
      case 0:
        s.actions.push_back({aid, {records::Delay{static_cast<std::uint64_t>(10 + k)}}});
        break;
      case 1:
        s.actions.push_back({aid, {records::KeyPress{"a"}}});
        break;
      case 2:
        s.actions.push_back({aid, {records::MouseMoveAbsolute{100.5, 20.25, 10}}});
        break;
      case 3:
        s.actions.push_back({aid, {records::MouseClick{"left"}}});
        break;
      default:
        s.actions.push_back({aid, {records::Comment{"step " + std::to_string(k)}}});
    }
  }
  return s;
}

// A fresh library in `dir` holding `scripts` scripts of `actions` actions each; ends the program
// when it cannot be made.
inline database::Database fill_library(const std::filesystem::path& dir, const std::string& prefix,
                                       int scripts, int actions) {
  auto db = database::open_database_in(dir);
  if (!db) {
    std::fprintf(stderr, "cannot open %s: %s\n", dir.string().c_str(), db.error().c_str());
    std::exit(1);
  }
  repository::ScriptRepo repo(*db);
  for (int i = 0; i < scripts; ++i) {
    if (!repo.save(make_script(prefix + "-" + std::to_string(i), actions))) std::exit(1);
  }
  return *db;
}

// The same rows a listing reads, through bare SQLite calls: the scripts query and one actions query
// per script, every column touched, nothing decoded or copied. Returns the bytes seen.
inline std::size_t bare_read(database::Connection& connection) {
  sqlite3* db = connection.raw();
  sqlite3_stmt* scripts = nullptr;
  sqlite3_stmt* actions = nullptr;
  sqlite3_prepare_v2(
      db,
      "SELECT id, name, description, folder, loop_count, trigger_mode, trigger_hotkey, meta_json "
      "FROM scripts ORDER BY updated_at DESC",
      -1, &scripts, nullptr);
  sqlite3_prepare_v2(db, "SELECT type, data_json, _id FROM actions WHERE script_id = ? ORDER BY position", -1,
                     &actions, nullptr);
  std::size_t bytes = 0;
  while (sqlite3_step(scripts) == SQLITE_ROW) {
    for (int c = 0; c < 8; ++c) {
      if (c == 4) {
        bytes += static_cast<std::size_t>(sqlite3_column_int64(scripts, c) & 1);
      } else if (sqlite3_column_text(scripts, c) != nullptr) {
        bytes += static_cast<std::size_t>(sqlite3_column_bytes(scripts, c));
      }
    }
    sqlite3_bind_text(actions, 1, reinterpret_cast<const char*>(sqlite3_column_text(scripts, 0)),
                      sqlite3_column_bytes(scripts, 0), SQLITE_STATIC);
    while (sqlite3_step(actions) == SQLITE_ROW) {
      for (int c = 0; c < 3; ++c) {
        sqlite3_column_text(actions, c);
        bytes += static_cast<std::size_t>(sqlite3_column_bytes(actions, c));
      }
    }
    sqlite3_reset(actions);
  }
  sqlite3_finalize(actions);
  sqlite3_finalize(scripts);
  return bytes;
}

}  // namespace keltrin::bench
