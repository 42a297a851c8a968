// Helpers for the storage tests: the temporary directory (support/temp_dir.h), a raw connection
// for setting up and inspecting files behind the code under test, one-value queries, and virtual
// time for the retries of a transaction that lost the write lock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "database/sqlite.h"
#include "support/temp_dir.h"

namespace keltrin::testing {

// A plain connection of our own to `file`, with foreign keys as the program sets them.
inline database::Connection raw_open(const std::filesystem::path& file) {
  auto connection = database::Connection::open(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  EXPECT_TRUE(connection.has_value()) << connection.error();
  EXPECT_TRUE(connection->execute("PRAGMA foreign_keys = ON"));
  return std::move(*connection);
}

inline void exec(database::Connection& connection, const std::string& sql) {
  auto done = connection.execute_batch(sql);
  ASSERT_TRUE(done.has_value()) << sql << ": " << done.error();
}

// The first column of the first row as text (integers are shown as decimal), or nothing for no row
// or NULL.
inline std::optional<std::string> query_one(database::Connection& connection, const std::string& sql) {
  auto statement = connection.prepare(sql);
  EXPECT_TRUE(statement.has_value()) << sql << ": " << statement.error();
  if (!statement) return std::nullopt;
  auto row = statement->step();
  EXPECT_TRUE(row.has_value()) << sql << ": " << row.error();
  if (!row || !*row) return std::nullopt;
  if (auto number = statement->integer(0)) return std::to_string(*number);
  auto text = statement->optional_text(0);
  return text ? *text : std::nullopt;
}

inline std::int64_t query_int(database::Connection& connection, const std::string& sql) {
  auto text = query_one(connection, sql);
  return text ? std::stoll(*text) : -999999;
}

// Virtual time for a transaction's retries: every wait is recorded (in milliseconds) and moves the
// time on at once; `on_wait` runs after each, with its number from 1.
struct VirtualRetryTimer final : database::RetryTimer {
  platform::Instant now() override { return now_; }
  void sleep(platform::Duration duration) override {
    waits.push_back(duration / platform::kNanosPerMilli);
    now_ += duration;
    if (on_wait) on_wait(waits.size());
  }

  std::vector<platform::Duration> waits;
  std::function<void(std::size_t)> on_wait;

 private:
  platform::Instant now_ = 0;
};

}  // namespace keltrin::testing
