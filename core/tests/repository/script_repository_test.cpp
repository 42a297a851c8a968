// Scripts and their actions on a real library file: round trips of every field and action kind,
// re-saves, the all-or-nothing save, deletes with their cascade, ordering, damaged and legacy rows,
// the log lines, and operations from several threads at once.
#include "repository/script_repository.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <thread>

#include "repository/repo_fixture.h"

namespace keltrin::repository {
namespace {

using namespace records;

// Target of the script repository's log lines, matched exactly by messages().
constexpr std::string_view kTarget = "keltrin_lib::repository::script_repository";

// A minimal valid script named after its id, holding the given actions (none by default).
Script make_script(std::string id, std::vector<Action> actions = {}) {
  Script s;
  s.id = std::move(id);
  s.name = "Macro " + s.id;
  s.actions = std::move(actions);
  s.loop_count = 1;
  s.trigger_mode = "hold_loop";
  return s;
}

// Makes n Delay actions with ids tag-0 to tag-(n-1). For example, delays("a", 2) gives a-0 (Delay
// 0) and a-1 (Delay 1).
std::vector<Action> delays(const std::string& tag, int n) {
  std::vector<Action> out;
  for (int i = 0; i < n; ++i)
    out.push_back({tag + "-" + std::to_string(i), {Delay{static_cast<std::uint64_t>(i)}}});
  return out;
}

// Thirteen actions, one per kind, at positions 0 to 12. Payloads include the largest 64-bit delay,
// a quote key, a negative relative move and SQL text in a comment.
std::vector<Action> every_kind() {
  return {
      {"a0", {Delay{18446744073709551615ull}}},
      {"a1", {KeyDown{"ctrl"}}},
      {"a2", {KeyUp{"ctrl"}}},
      {"a3", {KeyPress{"\""}}},
      {"a4", {MouseMoveRelative{-3.5, 2, 0}}},
      {"a5", {MouseMoveAbsolute{100.5, 20.25, 10}}},
      {"a6", {MouseClick{"left"}}},
      {"a7", {MouseDoubleClick{"right"}}},
      {"a8", {MouseHold{"middle"}}},
      {"a9", {MouseRelease{"middle"}}},
      {"a10", {MouseScroll{"Down"}}},
      {"a11", {Comment{"'); DROP TABLE actions; --"}}},
      {"a12", {SkipPoint{}}},
  };
}

class ScriptRepoTest : public testing::RepoFixture {
 protected:
  ScriptRepo repo{db_};
};

TEST_F(ScriptRepoTest, SavedScriptsComeBackUnchanged) {
  Script everything = make_script("full", every_kind());
  everything.description = "it's a \"test\"";
  everything.loop_count = 18446744073709551615ull;  // held as -1 in the column
  everything.trigger_mode = "anything";
  everything.trigger_hotkey = "ctrl+F9";
  everything.folder = "Games";
  everything.meta = json::Value(json::Object{{"b", 1}, {"a", json::Array{true, nullptr}}});

  Script bare = make_script("bare");
  bare.loop_count = 0;

  // An id that reads like SQL, so a round trip proves the id is bound as a value.
  Script texts = make_script("SELECT * FROM scripts; -- 'x'");
  // A name of 100000-plus characters mixing multi-byte UTF-8 with plain text.
  texts.name = "Ünïcödé ✓ 日本語 🎹 " + std::string(100000, 'n');
  texts.description = "";
  // Empty strings are distinct from absent ones and must come back empty, not as nullopt.
  texts.folder = "";
  texts.trigger_hotkey = "";
  // The length argument keeps the bytes after the embedded NUL, so all 10 bytes must survive
  // storage.
  texts.actions = {{"\"quoted\" _id", {Comment{std::string("nul\0inside", 10)}}}};
  texts.meta = json::Value("a string meta");

  for (const Script& script : {everything, bare, texts}) {
    SCOPED_TRACE(script.id.substr(0, 40));
    ASSERT_TRUE(repo.save(script));
    auto loaded = repo.get(script.id);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(*loaded, script);
  }
  auto listed = repo.list();
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 3u);
  for (const Script& script : *listed) EXPECT_EQ(script, *repo.get(script.id));

  EXPECT_EQ(one("SELECT meta_json FROM scripts WHERE id = 'full'"), "{\"a\":[true,null],\"b\":1}");
  // Reads back the stored value of the 64-bit maximum loop_count.
  EXPECT_EQ(count("SELECT loop_count FROM scripts WHERE id = 'full'"), -1);
  // A script without meta stores no value in meta_json.
  EXPECT_EQ(one("SELECT meta_json FROM scripts WHERE id = 'bare'"), std::nullopt);
  // Each action stores an object with type and data. SkipPoint has no data, and its position is
  // kept as 12.
  EXPECT_EQ(
      one("SELECT group_concat(type || ' ' || data_json || ' ' || position, ' | ') FROM "
          "(SELECT * FROM actions WHERE script_id = 'full' AND position IN (0, 5, 12) ORDER BY position)"),
      "Delay {\"type\":\"Delay\",\"data\":18446744073709551615} 0 | "
      "MouseMoveAbsolute {\"type\":\"MouseMoveAbsolute\",\"data\":{\"x\":100.5,\"y\":20.25,\"duration\":10}} "
      "5 | "
      "SkipPoint {\"type\":\"SkipPoint\"} 12");
}

TEST_F(ScriptRepoTest, ResavingReplacesTheRowInPlaceAndTheActionsWholesale) {
  ASSERT_TRUE(repo.save(make_script("s", delays("first", 5))));
  // Marker times to check that the re-save keeps created_at and moves updated_at.
  sql("UPDATE scripts SET created_at = 100, updated_at = 100");
  const auto before = static_cast<std::int64_t>(std::time(nullptr));

  Script second = make_script("s", delays("second", 3));
  second.name = "Renamed";
  ASSERT_TRUE(repo.save(second));

  EXPECT_EQ(*repo.get("s"), second);
  EXPECT_EQ(count("SELECT created_at FROM scripts WHERE id = 's'"), 100);
  EXPECT_GE(count("SELECT updated_at FROM scripts WHERE id = 's'"), before);
  // The five first-save actions are gone. The three new ones sit at positions 0 to 2.
  EXPECT_EQ(
      one("SELECT group_concat(_id || '@' || position, ',') FROM (SELECT * FROM actions ORDER BY position)"),
      "second-0@0,second-1@1,second-2@2");

  // Re-saving with no actions deletes every stored action of the script.
  ASSERT_TRUE(repo.save(make_script("s")));
  EXPECT_TRUE(repo.get("s")->actions.empty());
  EXPECT_EQ(count("SELECT count(*) FROM actions"), 0);
}

TEST_F(ScriptRepoTest, SaveRunsOneTransactionAndNamesTheFolderOnlyWhenThereIsOne) {
  Script in_folder = make_script("s", delays("a", 2));
  in_folder.folder = "F";
  start_trace();
  ASSERT_TRUE(repo.save(in_folder));
  // Seven statements: BEGIN, folder insert, script upsert, action delete, one insert per action
  // (two), and COMMIT.
  ASSERT_EQ(trace().size(), 7u);
  EXPECT_EQ(trace()[0], "BEGIN DEFERRED");
  EXPECT_EQ(trace()[1], "INSERT OR IGNORE INTO folders (name) VALUES (?)");
  // Only the start of the upsert is compared, because its update list goes on.
  EXPECT_EQ(
      trace()[2].rfind("INSERT OR REPLACE INTO scripts (id, name, description, folder, loop_count, "
                       "trigger_mode, trigger_hotkey, meta_json, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
                       "?7, ?8, ?9) ON CONFLICT(id) DO UPDATE SET name = excluded.name,",
                       0),
      0u);
  EXPECT_EQ(trace()[3], "DELETE FROM actions WHERE script_id = ?");
  EXPECT_EQ(trace()[4],
            "INSERT INTO actions (script_id, type, data_json, position, _id) VALUES (?1, ?2, ?3, ?4, ?5)");
  EXPECT_EQ(trace()[6], "COMMIT");

  start_trace();
  ASSERT_TRUE(repo.save(make_script("t")));
  // With no folder and no actions, only BEGIN, upsert, delete and COMMIT run.
  EXPECT_EQ(trace().size(), 4u);
  for (const auto& statement : trace()) EXPECT_EQ(statement.find("folders"), std::string::npos);
}

TEST_F(ScriptRepoTest, AFailedSaveLeavesTheScriptExactlyAsItWas) {
  Script original = make_script("s", delays("old", 4));
  original.folder = "Old";
  ASSERT_TRUE(repo.save(original));
  // Aborts only at the third new action. By then the script row, the folder "New" and two actions
  // have been written, and all of it must be undone.
  sql("CREATE TRIGGER boom BEFORE INSERT ON actions WHEN NEW.position = 2 AND NEW._id LIKE 'new%' "
      "BEGIN SELECT RAISE(ABORT, 'boom'); END;");
  log_.clear();
  start_trace();

  Script replacement = make_script("s", delays("new", 5));
  replacement.name = "Replacement";
  replacement.folder = "New";
  auto saved = repo.save(replacement);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "boom");
  EXPECT_EQ(trace().back(), "ROLLBACK");
  EXPECT_EQ(*repo.get("s"), original);
  // The folder the failed save created is rolled back as well.
  EXPECT_EQ(*repo.list_folders(), std::vector<std::string>{"Old"});
  // The failed save logs no success line. The other lines come from the get and list_folders calls
  // on the two lines above.
  EXPECT_EQ(messages(kTarget), (std::vector<std::string>{"save() called with script id: s, name: Replacement",
                                                         "get() called with id: s", "list_folders() called",
                                                         "list_folders() returning 1 folders"}));
  // The repository stays usable after the failure.
  ASSERT_TRUE(repo.save(make_script("other", delays("new", 2))));
}

TEST_F(ScriptRepoTest, FailuresOfTheStatementsThemselvesAreReturned) {
  // A save that cannot begin returns at once; one whose statement fails rolls back.
  sql("CREATE TRIGGER no_scripts BEFORE INSERT ON scripts BEGIN SELECT RAISE(ABORT, 'scripts are "
      "read-only'); END;");
  auto saved = repo.save(make_script("s", delays("a", 1)));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "scripts are read-only");
  sql("DROP TRIGGER no_scripts");

  // Opens a transaction on the same connection, so the save's own BEGIN fails with SQLite's
  // message.
  sql("BEGIN");  // someone else's transaction is open on the connection
  auto nested = repo.save(make_script("s"));
  ASSERT_FALSE(nested);
  EXPECT_EQ(nested.error(), "cannot start a transaction within a transaction");
  sql("ROLLBACK");
  // Neither save left a row: the first was aborted, and the second never began.
  EXPECT_EQ(count("SELECT count(*) FROM scripts"), 0);
}

TEST_F(ScriptRepoTest, GetOfAMissingIdFailsAndDeleteOfOneSucceeds) {
  auto missing = repo.get("nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Query returned no rows");
  log_.clear();
  EXPECT_TRUE(repo.remove("nope"));
  EXPECT_EQ(messages(kTarget),
            (std::vector<std::string>{"delete() called with id: nope", "delete() successful"}));
}

TEST_F(ScriptRepoTest, DeleteTakesTheActionsAlongAndLeavesOtherScripts) {
  ASSERT_TRUE(repo.save(make_script("gone", delays("g", 3))));
  ASSERT_TRUE(repo.save(make_script("kept", delays("k", 2))));
  ASSERT_TRUE(repo.remove("gone"));
  EXPECT_EQ(count("SELECT count(*) FROM actions WHERE script_id = 'gone'"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM actions WHERE script_id = 'kept'"), 2);
  EXPECT_FALSE(repo.get("gone"));
  // Also on a later connection to the same file: foreign keys are on for every open.
  auto reopened = open_in(dir_.path());
  ScriptRepo later(reopened);
  ASSERT_TRUE(later.remove("kept"));
  EXPECT_EQ(count("SELECT count(*) FROM actions"), 0);
}

TEST_F(ScriptRepoTest, ListPutsTheLatestSaveFirst) {
  for (const char* id : {"s1", "s2", "s3"}) ASSERT_TRUE(repo.save(make_script(id)));
  // s2 and s3 share the newer time, leaving s1 the oldest.
  sql("UPDATE scripts SET updated_at = 100 WHERE id = 's1'; UPDATE scripts SET updated_at = 200 WHERE id <> "
      "'s1'");
  auto listed = repo.list();
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 3u);
  // s2 and s3 tie; their order between them is SQLite's.
  EXPECT_NE((*listed)[0].id, "s1");
  EXPECT_NE((*listed)[1].id, "s1");
  EXPECT_EQ((*listed)[2].id, "s1");
  // Re-saving s1 gives it the newest updated_at, so it moves to the front.
  ASSERT_TRUE(repo.save(make_script("s1")));
  EXPECT_EQ(repo.list()->front().id, "s1");
  // A library opened in an empty subdirectory lists no scripts.
  EXPECT_TRUE(ScriptRepo(open_in(dir_.path() / "empty")).list()->empty());
}

TEST_F(ScriptRepoTest, DamagedMetaIsDroppedSilently) {
  ASSERT_TRUE(repo.save(make_script("s")));
  const std::string too_deep = std::string(129, '[') + std::string(129, ']');
  for (const std::string& meta_json :
       {std::string("{abc"), too_deep, std::string("null"), std::string("1 2")}) {
    SCOPED_TRACE(meta_json.substr(0, 10));
    sql("UPDATE scripts SET meta_json = '" + meta_json + "'");
    log_.clear();
    auto listed = repo.list();
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_FALSE(listed->front().meta.has_value());
    // The damaged meta is dropped without any warning.
    EXPECT_EQ(warnings(), 0);
  }
  sql("UPDATE scripts SET meta_json = '" + std::string(127, '[') + std::string(127, ']') + "'");
  EXPECT_TRUE(repo.get("s")->meta.has_value());
}

TEST_F(ScriptRepoTest, ARowOfTheWrongStorageClassFailsTheRead) {
  ASSERT_TRUE(repo.save(make_script("s", delays("a", 1))));
  struct Case {
    const char* damage;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"UPDATE scripts SET loop_count = 'many'", "column 4 (loop_count) holds text, expected integer"},
      {"UPDATE scripts SET trigger_hotkey = x'01'", "column 6 (trigger_hotkey) holds blob, expected text"},
      {"UPDATE actions SET _id = x'00'", "column 2 (_id) holds blob, expected text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.damage);
    // The savepoint keeps the damage open while the repository reads on the same connection.
    // Rolling back to it afterwards undoes the damage.
    sql("SAVEPOINT damage; " + std::string(c.damage));
    auto listed = repo.list();
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error(), c.error);
    auto loaded = repo.get("s");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), c.error);
    sql("ROLLBACK TO damage; RELEASE damage");
  }
  EXPECT_TRUE(repo.get("s"));
}

struct LegacyRow {
  const char* type;
  const char* data_json;
  ActionInner expected;
  int warnings;
};

TEST_F(ScriptRepoTest, LegacyPayloadOnlyRowsReadThroughTheFallback) {
  // data_json holds only the payload, so the fallback maps it by the type column and warns once.
  // Bad payloads become zero or empty values. Type names must match exactly in case, and an
  // unknown type becomes Comment "Unknown action".
  const std::vector<LegacyRow> rows = {
      {"Delay", "250", {Delay{250}}, 1},
      {"Delay", " 18446744073709551615 ", {Delay{18446744073709551615ull}}, 1},
      {"Delay", "abc", {Delay{0}}, 1},
      {"Delay", "-5", {Delay{0}}, 1},
      {"KeyDown", "\"k\"", {KeyDown{"k"}}, 1},
      {"KeyDown", "5", {KeyDown{""}}, 1},
      {"MouseScroll", "\"Up\"", {MouseScroll{"Up"}}, 1},
      {"Comment", "\"note\" trailing", {Comment{""}}, 1},
      {"MouseMoveAbsolute", "[10,20,300]", {MouseMoveAbsolute{10, 20, 300}}, 1},
      {"MouseMoveRelative",
       "{\"duration\":7,\"y\":-2.5,\"x\":1,\"z\":0}",
       {MouseMoveRelative{1, -2.5, 7}},
       1},
      {"MouseMoveAbsolute", "{\"x\":1,\"y\":2}", {MouseMoveAbsolute{0, 0, 0}}, 1},
      {"MouseMoveRelative", "{\"x\":1,\"x\":2,\"y\":2,\"duration\":1}", {MouseMoveRelative{0, 0, 0}}, 1},
      {"SkipPoint", "12", {SkipPoint{}}, 1},
      {"Dealy", "250", {Comment{"Unknown action"}}, 1},
      {"delay", "250", {Comment{"Unknown action"}}, 1},
      // A whole object of another kind is read as that kind: the type column is not consulted.
      {"Delay", "{\"type\":\"KeyPress\",\"data\":\"x\"}", {KeyPress{"x"}}, 0},
      {"KeyUp", "{\"data\":10,\"type\":\"Delay\"}", {Delay{10}}, 0},
  };
  ASSERT_TRUE(repo.save(make_script("legacy")));
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.type) + " " + row.data_json);
    // Each row is tested alone as the script's only action.
    sql("DELETE FROM actions");
    {
      // Inserts the raw row past the repository's encoder. The braces release the connection guard
      // before repo.get() needs the connection.
      auto guard = db_.lock_connection();
      auto insert = guard->prepare(
          "INSERT INTO actions (script_id, type, data_json, position, _id) VALUES ('legacy', ?, ?, 0, "
          "'row-id')");
      ASSERT_TRUE(insert);
      ASSERT_TRUE(insert->bind(1, std::string_view(row.type)));
      ASSERT_TRUE(insert->bind(2, std::string_view(row.data_json)));
      ASSERT_TRUE(insert->run());
    }
    log_.clear();
    auto loaded = repo.get("legacy");
    ASSERT_TRUE(loaded) << loaded.error();
    ASSERT_EQ(loaded->actions.size(), 1u);
    EXPECT_EQ(loaded->actions[0], (Action{"row-id", row.expected}));
    EXPECT_EQ(warnings(), row.warnings);
    if (row.warnings) {
      // The warning names the type column's text, even for misspelled types.
      EXPECT_EQ(messages(kTarget).back(),
                std::string("failed to deserialize action, using fallback mapping for type: ") + row.type);
    }
  }
}

TEST_F(ScriptRepoTest, EveryOperationLogsItsCalledAndSuccessfulLines) {
  log_.clear();
  Script script = make_script("id1");
  ASSERT_TRUE(repo.save(script));
  ASSERT_TRUE(repo.list());
  ASSERT_TRUE(repo.get("id1"));
  ASSERT_TRUE(repo.remove("id1"));
  EXPECT_EQ(messages(kTarget),
            (std::vector<std::string>{"save() called with script id: id1, name: Macro id1",
                                      "save() successful", "list() called", "get() called with id: id1",
                                      "delete() called with id: id1", "delete() successful"}));
  for (const auto& event : log_.events()) {
    if (event.target == kTarget) {
      // Every line under this target is logged at Debug level.
      EXPECT_EQ(event.level, logging::Level::Debug);
    }
  }
}

// Six threads, each with its own ScriptRepo on one connection, overwrite three shared ids and list
// after each save.
TEST_F(ScriptRepoTest, ConcurrentSavesAndListsNeverSeeAHalfDoneSave) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 30;
  std::atomic<bool> torn{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t, &torn] {
      ScriptRepo mine(db_);
      for (int round = 0; round < kRounds; ++round) {
        const std::string tag = std::to_string(t) + "." + std::to_string(round);
        if (!mine.save(
                make_script("shared-" + std::to_string(round % 3), delays(tag, 1 + (t + round) % 7)))) {
          torn = true;
        }
        auto listed = mine.list();
        if (!listed) torn = true;
        for (const Script& s : listed ? *listed : std::vector<Script>{}) {
          // Every action of one save carries its tag, numbered from 0.
          for (std::size_t i = 0; i < s.actions.size(); ++i) {
            const auto& first = s.actions[0]._id;
            // Cuts the tag at the last '-'. For example, "3.12-0" gives "3.12", so action i must
            // be "3.12-i".
            const auto expected = first.substr(0, first.rfind('-')) + "-" + std::to_string(i);
            if (s.actions[i]._id != expected) torn = true;
          }
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(torn);
  // Only the three shared ids were ever saved.
  EXPECT_EQ(repo.list()->size(), 3u);
}

}  // namespace
}  // namespace keltrin::repository
