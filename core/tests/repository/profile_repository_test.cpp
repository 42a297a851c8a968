// Profiles on a real library file: round trips, re-saves in place, damaged rows, missing ids and
// the log lines; and the two repository getters.
#include "repository/profile_repository.h"

#include <gtest/gtest.h>

#include <ctime>

#include "repository/repo_fixture.h"
#include "repository/script_repository.h"

namespace keltrin::repository {
namespace {

using namespace records;

constexpr std::string_view kTarget = "keltrin_lib::repository";

// Builds a profile full of edge values: the largest 32-bit version, a revision id with both quote
// kinds, a non-ASCII name, three action kinds and one_shot mode.
ProfileData make_profile(std::string id, std::optional<std::uint64_t> last_synced_at = std::nullopt) {
  ProfileData p;
  p.metadata.id = std::move(id);
  p.metadata.name = "Profile " + p.metadata.id;
  p.metadata.version = 4294967295u;
  p.metadata.revision_id = "r'7\"";
  p.metadata.last_synced_at = last_synced_at;
  p.script.name = "Ünïcödé macro";
  p.script.actions = {{Delay{10}}, {KeyPress{"a"}}, {SkipPoint{}}};
  p.script.loop_count = 3;
  p.script.trigger_mode = TriggerMode::one_shot;
  return p;
}

class ProfileRepoTest : public testing::RepoFixture {
 protected:
  ProfileRepo repo{db_};
};

TEST_F(ProfileRepoTest, SavedProfilesComeBackUnchanged) {
  // The second profile's last_synced_at, 9223372036854775813, is above the signed 64-bit maximum
  // of 9223372036854775807. It still has to come back unchanged.
  for (const auto& profile : {make_profile("p1"), make_profile("p2", 9223372036854775813ull)}) {
    SCOPED_TRACE(profile.metadata.id);
    ASSERT_TRUE(repo.save(profile));
    auto loaded = repo.get(profile.metadata.id);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(*loaded, profile);
    // The stored column holds exactly the encoder's text for the macro.
    EXPECT_EQ(one("SELECT script_json FROM profiles WHERE id = '" + profile.metadata.id + "'"),
              encode_macro_script(profile.script));
  }
  auto listed = repo.list();
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);
  // Each header from list() must equal the metadata that get() returns for the same id.
  for (const auto& header : *listed) EXPECT_EQ(header, repo.get(header.id)->metadata);
  // A profile that was never synced stores no value, which one() reads back as nullopt.
  EXPECT_EQ(one("SELECT last_synced_at FROM profiles WHERE id = 'p1'"), std::nullopt);
  // Nothing of the scripts' tables is touched.
  EXPECT_EQ(count("SELECT (SELECT count(*) FROM scripts) + (SELECT count(*) FROM folders)"), 0);
}

TEST_F(ProfileRepoTest, ResavingUpdatesInPlaceAndMovesTheProfileToTheFront) {
  ASSERT_TRUE(repo.save(make_profile("old")));
  ASSERT_TRUE(repo.save(make_profile("other")));
  // Sets marker times: "old" becomes the oldest row, and "other" is at 200, well before the
  // re-save.
  sql("UPDATE profiles SET created_at = 100, updated_at = 100 WHERE id = 'old'; "
      "UPDATE profiles SET updated_at = 200 WHERE id = 'other'");
  // Taken in seconds before the save, so the re-saved updated_at must be at least this value.
  const auto before = static_cast<std::int64_t>(std::time(nullptr));
  auto changed = make_profile("old", 5);
  changed.metadata.name = "Changed";
  changed.script.loop_count = 0;
  ASSERT_TRUE(repo.save(changed));
  EXPECT_EQ(*repo.get("old"), changed);
  // Re-saving keeps the original created_at, so the row was updated in place rather than replaced.
  EXPECT_EQ(count("SELECT created_at FROM profiles WHERE id = 'old'"), 100);
  EXPECT_GE(count("SELECT updated_at FROM profiles WHERE id = 'old'"), before);
  // list() puts the newest updated_at first, and the re-save moved "old" ahead of "other".
  EXPECT_EQ(repo.list()->front().id, "old");
  EXPECT_EQ(count("SELECT count(*) FROM profiles"), 2);
}

TEST_F(ProfileRepoTest, DamagedRowsFailWhereTheyAreRead) {
  ASSERT_TRUE(repo.save(make_profile("p")));
  // Leaves loop_count out of the stored macro, so decoding it must fail.
  sql("UPDATE profiles SET script_json = '{\"name\":\"m\",\"actions\":[]}'");
  // list never reads the macro; get reads it first and reports the decoder's message.
  EXPECT_EQ(repo.list()->size(), 1u);
  auto loaded = repo.get("p");
  ASSERT_FALSE(loaded);
  // rfind with position 0 checks that the error starts with the decoder's text; more may follow.
  EXPECT_EQ(loaded.error().rfind("missing field `loop_count`", 0), 0u) << loaded.error();

  // -1 and 4294967296 lie just outside the unsigned 32-bit range. Both list() and get() must
  // reject them with the same message.
  for (const char* version : {"-1", "4294967296"}) {
    SCOPED_TRACE(version);
    // Puts a valid macro back, so only the version column is damaged.
    sql(std::string("UPDATE profiles SET version = ") + version + ", script_json = '" +
        encode_macro_script(make_profile("p").script) + "'");
    const std::string expected =
        std::string("column 2 (version) holds ") + version + ", out of range for an unsigned 32-bit value";
    auto listed = repo.list();
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error(), expected);
    auto got = repo.get("p");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), expected);
  }
}

TEST_F(ProfileRepoTest, MissingIdsAndTheLogLines) {
  log_.clear();
  EXPECT_TRUE(repo.list()->empty());
  auto missing = repo.get("nope");
  ASSERT_FALSE(missing);
  // A missing id is an error for get() but not for remove(). In the log, a failed get leaves only
  // its "called" line.
  EXPECT_EQ(missing.error(), "Query returned no rows");
  EXPECT_TRUE(repo.remove("nope"));
  ASSERT_TRUE(repo.save(make_profile("p")));
  ASSERT_TRUE(repo.get("p"));
  ASSERT_TRUE(repo.remove("p"));
  EXPECT_FALSE(repo.get("p"));
  EXPECT_EQ(
      messages(kTarget),
      (std::vector<std::string>{"list() called", "list() returning 0 profiles", "get() called with id: nope",
                                "delete() called with id: nope", "delete() successful",
                                "save() called with profile id: p, name: Profile p", "save() successful",
                                "get() called with id: p", "get() successful", "delete() called with id: p",
                                "delete() successful", "get() called with id: p"}));
  // Profile operations log nothing under the script repository's target.
  EXPECT_TRUE(messages("keltrin_lib::repository::script_repository").empty());
}

TEST_F(ProfileRepoTest, AFailingStatementIsReturned) {
  sql("CREATE TRIGGER frozen BEFORE INSERT ON profiles BEGIN SELECT RAISE(ABORT, 'frozen'); END;");
  auto saved = repo.save(make_profile("p"));
  ASSERT_FALSE(saved);
  // The trigger's abort text is returned as the error, and no row is left.
  EXPECT_EQ(saved.error(), "frozen");
  EXPECT_TRUE(repo.list()->empty());
}

TEST_F(ProfileRepoTest, GettersFindTheRegisteredHandleOrReportItMissing) {
  // Stands in for an app state that has no library registered. The next lambda stands for one that
  // has.
  auto none = [] { return std::optional<database::Database>(); };
  auto registered = [this] { return std::optional<database::Database>(db_); };
  log_.clear();
  auto no_scripts = get_script_repo(none);
  auto no_profiles = get_repo(none);
  ASSERT_FALSE(no_scripts);
  ASSERT_FALSE(no_profiles);
  EXPECT_EQ(no_scripts.error(), "Database not initialized");
  EXPECT_EQ(no_profiles.error(), "Database not initialized");
  auto scripts = get_script_repo(registered);
  auto profiles = get_repo(registered);
  ASSERT_TRUE(scripts);
  ASSERT_TRUE(profiles);
  ASSERT_TRUE(profiles->save(make_profile("shared")));
  // The profile saved through the getter's repository is visible through the fixture's repository,
  // because the copied Database shares one connection.
  EXPECT_EQ(repo.get("shared")->metadata.id, "shared");  // the same connection underneath
  // The target filter is exact, so the repositories' own save lines under deeper targets are not
  // listed here.
  EXPECT_EQ(messages("keltrin_lib"),
            (std::vector<std::string>{
                "get_script_repo getting database from app state",
                "get_script_repo ERROR: Database not found in app state",
                "get_repo getting database from app state", "get_repo ERROR: Database not found in app state",
                "get_script_repo getting database from app state",
                "get_script_repo database found, creating repository",
                "get_repo getting database from app state", "get_repo database found, creating repository"}));
  // Only the two "not found" lines are logged at Error level.
  int errors = 0;
  for (const auto& event : log_.events()) errors += event.level == logging::Level::Error;
  EXPECT_EQ(errors, 2);
}

}  // namespace
}  // namespace keltrin::repository
