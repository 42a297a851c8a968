// A library on a real file in a temporary directory, opened as the program opens it, with a statement
// trace and direct SQL access for setting up rows and inspecting what the repositories wrote.
#pragma once

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <vector>

#include "database/connection.h"
#include "logging/log.h"
#include "support/database.h"

namespace keltrin::testing {

class RepoFixture : public ::testing::Test {
 protected:
  RepoFixture() : db_(open()) {}

  static database::Database open_in(const std::filesystem::path& dir) {
    auto db = database::open_database_in(dir);
    EXPECT_TRUE(db.has_value()) << (db ? "" : db.error());
    return std::move(*db);
  }

  // Runs SQL on the program's own connection, between repository operations.
  void sql(const std::string& text) {
    auto guard = db_.lock_connection();
    exec(guard.connection(), text);
  }
  std::optional<std::string> one(const std::string& text) {
    auto guard = db_.lock_connection();
    return query_one(guard.connection(), text);
  }
  std::int64_t count(const std::string& text) {
    auto guard = db_.lock_connection();
    return query_int(guard.connection(), text);
  }

  // Records every statement the connection runs from now on, once per execution as it finishes,
  // white space collapsed. (Traced at the start instead, a statement shows again for each foreign-key
  // action it sets off.)
  void start_trace() {
    trace_.clear();
    auto guard = db_.lock_connection();
    sqlite3_trace_v2(guard.connection().raw(), SQLITE_TRACE_PROFILE, &RepoFixture::on_statement, &trace_);
  }
  const std::vector<std::string>& trace() const { return trace_; }

  std::vector<std::string> messages(std::string_view target) const { return log_.messages(target); }
  int warnings() const {
    int n = 0;
    for (const auto& event : log_.events()) n += event.level == logging::Level::Warn;
    return n;
  }

  TempDir dir_;
  logging::CaptureSink log_;
  database::Database db_;

 private:
  database::Database open() { return open_in(dir_.path()); }

  static int on_statement(unsigned, void* context, void* statement, void*) {
    const std::string text = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    std::string collapsed;
    for (char c : text) {
      const bool space = c == ' ' || c == '\n' || c == '\t';
      if (space && (collapsed.empty() || collapsed.back() == ' ')) continue;
      collapsed += space ? ' ' : c;
    }
    static_cast<std::vector<std::string>*>(context)->push_back(collapsed);
    return 0;
  }

  std::vector<std::string> trace_;
};

}  // namespace keltrin::testing
