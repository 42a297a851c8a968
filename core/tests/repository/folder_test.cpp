// Folder operations on a real library file: listing in byte order, saving twice, deleting and
// renaming folders with the scripts they hold, and the all-or-nothing rename.
#include <gtest/gtest.h>

#include "repository/repo_fixture.h"
#include "repository/script_repository.h"

namespace keltrin::repository {
namespace {

// Log target that this repository's lines are filed under; messages() returns only lines logged
// with this exact target.
constexpr std::string_view kTarget = "keltrin_lib::repository::script_repository";

// Each test gets a fresh library file from RepoFixture, and a ScriptRepo on the fixture's
// connection.
class FolderTest : public testing::RepoFixture {
 protected:
  // Saves a script with a single Delay action, optionally in a folder. An ASSERT failing here
  // returns from this helper only, and the test then goes on.
  void put_script(const std::string& id, std::optional<std::string> folder) {
    records::Script s;
    s.id = id;
    s.name = id;
    s.loop_count = 1;
    s.trigger_mode = "hold_loop";
    s.folder = std::move(folder);
    s.actions = {{id + "-a", {records::Delay{5}}}};
    ASSERT_TRUE(repo.save(s));
  }
  // id:folder for every script, by id; "-" for none.
  std::optional<std::string> placement() {
    // Gives every script as id:folder, sorted by id and joined with commas. For example,
    // "a:Games,b:-" means b has no folder.
    return one(
        "SELECT group_concat(id || ':' || ifnull(folder, '-'), ',') FROM (SELECT * FROM scripts ORDER BY "
        "id)");
  }
  std::vector<std::string> folders() { return *repo.list_folders(); }

  // Initialised after the RepoFixture base, so db_ is already open when the repository takes it.
  ScriptRepo repo{db_};
};

// Byte order puts "" first, then uppercase before lowercase ("B" is 0x42, "a" is 0x61). "Ä" comes
// last because its UTF-8 encoding starts with byte 0xC3.
TEST_F(FolderTest, ListingIsInByteOrderAndLogsTheCount) {
  // Drops whatever was logged while the fixture opened the library, so the expected lines start
  // with this test's calls.
  log_.clear();
  EXPECT_TRUE(folders().empty());
  EXPECT_EQ(messages(kTarget),
            (std::vector<std::string>{"list_folders() called", "list_folders() returning 0 folders"}));
  for (const char* name : {"b", "a", "B", "", "Ä", "it's"}) ASSERT_TRUE(repo.save_folder(name));
  EXPECT_EQ(folders(), (std::vector<std::string>{"", "B", "a", "b", "it's", "Ä"}));
}

TEST_F(FolderTest, SavingAFolderTwiceKeepsTheFirstRow) {
  log_.clear();
  ASSERT_TRUE(repo.save_folder("Games"));
  // Marks the row with created_at 100, so a second save that rewrote the row would show a new
  // time.
  sql("UPDATE folders SET created_at = 100");
  ASSERT_TRUE(repo.save_folder("Games"));
  // The count "1" is joined with created_at "100" into "1100". That means there is still one row,
  // and its time was kept.
  EXPECT_EQ(count("SELECT count(*) || created_at FROM folders"), 1100);
  EXPECT_EQ(messages(kTarget).front(), "save_folder() called with name: Games");
  EXPECT_EQ(messages(kTarget).at(1), "save_folder() successful");
}

TEST_F(FolderTest, SavingAScriptCreatesItsFolderAndLeavingOneKeepsTheFolder) {
  put_script("s", "Work");
  sql("UPDATE folders SET created_at = 100");
  put_script("t", "Work");
  // Saving a second script into an existing folder leaves the folder's row untouched.
  EXPECT_EQ(count("SELECT created_at FROM folders WHERE name = 'Work'"), 100);
  // Moving every script out of Work keeps the folder listed.
  put_script("s", std::nullopt);
  put_script("t", std::nullopt);
  EXPECT_EQ(placement(), "s:-,t:-");
  EXPECT_EQ(folders(), std::vector<std::string>{"Work"});
}

TEST_F(FolderTest, DeletingAFolderMovesItsScriptsOutAndKeepsThemWhole) {
  for (const char* id : {"a", "b", "c"}) put_script(id, "Games");
  put_script("d", "Other");
  // The updated_at marker shows that delete_folder does not count as a change to the scripts it
  // moves out.
  sql("UPDATE scripts SET updated_at = 100");
  log_.clear();
  start_trace();
  ASSERT_TRUE(repo.delete_folder("Games"));
  // The scripts are detached before the folder row is removed, inside one deferred transaction.
  EXPECT_EQ(trace(),
            (std::vector<std::string>{"BEGIN DEFERRED", "UPDATE scripts SET folder = NULL WHERE folder = ?",
                                      "DELETE FROM folders WHERE name = ?", "COMMIT"}));
  EXPECT_EQ(placement(), "a:-,b:-,c:-,d:Other");
  // All four actions survive, one per script, so detaching the scripts sets off no cascade.
  EXPECT_EQ(count("SELECT count(*) FROM actions"), 4);
  EXPECT_EQ(count("SELECT count(*) FROM scripts WHERE updated_at = 100"), 4);
  EXPECT_EQ(folders(), std::vector<std::string>{"Other"});
  // Deleting a name with no folder row still succeeds.
  EXPECT_TRUE(repo.delete_folder("never existed"));
  EXPECT_EQ(messages(kTarget).at(0), "delete_folder() called with name: Games");
  EXPECT_EQ(messages(kTarget).at(1), "delete_folder() successful");
}

TEST_F(FolderTest, AFailedDeleteRollsBack) {
  put_script("a", "Games");
  // The trigger aborts the folder delete after the scripts were already detached. Getting
  // "a:Games" back proves the UPDATE was rolled back too.
  sql("CREATE TRIGGER keep BEFORE DELETE ON folders BEGIN SELECT RAISE(ABORT, 'folders are kept'); END;");
  auto deleted = repo.delete_folder("Games");
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error(), "folders are kept");
  EXPECT_EQ(placement(), "a:Games");
}

struct RenameCase {
  const char* what;
  std::string old_name, new_name;
  Result<void> expected;
  // For every case, the log holds only two lines: this one and the "called" line.
  std::string log_line;  // the last line of the operation
  // An empty trace is checked only in the same-name cases, where it means no statement ran at all.
  std::vector<std::string> trace;
  std::string placement;
  std::vector<std::string> folders;
};

TEST_F(FolderTest, RenameCases) {
  // Every rename that gets past the same-name check opens with these two statements.
  const std::vector<std::string> checks = {"BEGIN DEFERRED",
                                           "SELECT EXISTS(SELECT 1 FROM folders WHERE name = ?)"};
  const std::vector<RenameCase> cases = {
      {"same name", "A", "A", {}, "rename_folder() skipped (same name)", {}, "a1:A,a2:A,b1:B", {"A", "B"}},
      {"same name, no such folder",
       "Z",
       "Z",
       {},
       "rename_folder() skipped (same name)",
       {},
       "a1:A,a2:A,b1:B",
       {"A", "B"}},
      {"old folder missing",
       "Z",
       "Y",
       {},
       "rename_folder() skipped - old folder does not exist",
       {checks[0], checks[1], "COMMIT"},
       "a1:A,a2:A,b1:B",
       {"A", "B"}},
      {"new name taken",
       "A",
       "B",
       Err("Folder 'B' already exists"),
       "rename_folder() failed - folder already exists",
       {checks[0], checks[1], checks[1], "ROLLBACK"},
       "a1:A,a2:A,b1:B",
       {"A", "B"}},
      {"real rename",
       "A",
       "C",
       {},
       "rename_folder() successful",
       {checks[0], checks[1], checks[1], "SELECT created_at FROM folders WHERE name = ?",
        "INSERT INTO folders (name, created_at) VALUES (?, ?)",
        "UPDATE scripts SET folder = ? WHERE folder = ?", "DELETE FROM folders WHERE name = ?", "COMMIT"},
       "a1:C,a2:C,b1:B",
       {"B", "C"}},
      {"letter case differs", "A", "a", {}, "rename_folder() successful", {}, "a1:a,a2:a,b1:B", {"B", "a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sql("DELETE FROM scripts; DELETE FROM folders");
    put_script("a1", "A");
    put_script("a2", "A");
    put_script("b1", "B");
    // created_at 100 on A checks that a rename carries the folder's creation time over. updated_at
    // 7 checks that moving scripts does not touch their times.
    sql("UPDATE folders SET created_at = 100 WHERE name = 'A'; UPDATE scripts SET updated_at = 7");
    log_.clear();
    start_trace();

    auto renamed = repo.rename_folder(c.old_name, c.new_name);
    ASSERT_EQ(renamed.has_value(), c.expected.has_value());
    if (!renamed) {
      EXPECT_EQ(renamed.error(), c.expected.error());
    }
    // Cases with no trace listed, such as the letter-case rename, skip the trace check. Same-name
    // cases still check that nothing ran.
    if (!c.trace.empty() || c.log_line.find("same") != std::string::npos) {
      EXPECT_EQ(trace(), c.trace);
    }
    const auto lines = messages(kTarget);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "rename_folder() called with old_name: " + c.old_name + ", new_name: " + c.new_name);
    EXPECT_EQ(lines[1], c.log_line);
    // A rename that fails logs exactly one warning. Successful and skipped renames log none.
    EXPECT_EQ(warnings(), c.expected ? 0 : 1);
    EXPECT_EQ(placement(), c.placement);
    EXPECT_EQ(folders(), c.folders);
    EXPECT_EQ(count("SELECT count(*) FROM scripts WHERE updated_at = 7"), 3);
    // Runs only when a real rename emptied A. The new folder must then hold A's created_at of 100;
    // in the letter-case case, that is "a".
    if (c.expected && c.old_name != c.new_name && c.placement.find(":A") == std::string::npos) {
      EXPECT_EQ(count("SELECT created_at FROM folders WHERE name = '" + c.new_name + "'"), 100);
    }
  }
}

TEST_F(FolderTest, AFailureHalfWayThroughARenameChangesNothing) {
  put_script("a1", "A");
  // The trigger aborts the step that moves scripts, which runs after the new folder row was
  // inserted. The rollback must remove "B" again.
  sql("CREATE TRIGGER stuck BEFORE UPDATE OF folder ON scripts BEGIN SELECT RAISE(ABORT, 'x'); END;");
  start_trace();
  auto renamed = repo.rename_folder("A", "B");
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error(), "x");
  EXPECT_EQ(trace().back(), "ROLLBACK");
  EXPECT_EQ(placement(), "a1:A");
  EXPECT_EQ(folders(), std::vector<std::string>{"A"});
}

}  // namespace
}  // namespace keltrin::repository
