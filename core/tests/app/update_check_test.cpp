#include <gtest/gtest.h>

#include <functional>

#include "logging/log.h"
#include "app/update_check.h"
#include "support/update_fixture.h"

namespace keltrin::updater {
namespace {

using logging::Level;

struct Line {
  Level level;
  std::string message;
  bool operator==(const Line&) const = default;
};

void PrintTo(const Line& line, std::ostream* out) {
  *out << static_cast<int>(line.level) << " " << line.message;
}

std::vector<Line> lines(const logging::CaptureSink& sink) {
  std::vector<Line> out;
  for (const auto& event : sink.events())
    if (event.target == "keltrin_lib") out.push_back({event.level, event.message});
  return out;
}

TEST(UpdateCheck, LogsEachOutcomeAndRestartsOnlyAfterAnInstall) {
  const auto package = test::package_bytes();
  const std::vector<std::string> pieces = {package.substr(0, 400), package.substr(400, 400),
                                           package.substr(800)};
  const struct {
    const char* what;
    std::function<void(test::UpdateFixture&)> arrange;
    bool updater_fails = false;
    std::vector<Line> expected;
    bool restarted = false;
  } cases[] = {
      {"updater cannot be obtained",
       [](auto&) {},
       true,
       {{Level::Error, "failed to get updater: no updater here"}}},
      {"endpoint unreachable",
       [](auto&) {},
       false,
       {{Level::Error, "failed to check for update: could not fetch " + test::check_url() +
                           ": Couldn't connect to server"}}},
      {"no newer version",
       [](auto& f) {
         f.http->responses[test::check_url()] = {204, {}};
       },
       false,
       {{Level::Info, "no update available"}}},
      {"total announced, three pieces",
       [&](auto& f) { f.offer(pieces, true, package); },
       false,
       {{Level::Info, "downloaded 400 from 1000"},
        {Level::Info, "downloaded 800 from 1000"},
        {Level::Info, "downloaded 1000 from 1000"},
        {Level::Info, "download finished"},
        {Level::Info, "update installed, restarting..."}},
       true},
      {"no total announced",
       [&](auto& f) { f.offer(pieces, false, package); },
       false,
       {{Level::Info, "download finished"}, {Level::Info, "update installed, restarting..."}},
       true},
  };
  for (const auto& c : cases) {
    test::UpdateFixture fixture;
    c.arrange(fixture);
    logging::CaptureSink sink;
    int restarts = 0;
    run_update_check(
        [&]() -> Result<std::shared_ptr<shell::updater::Updater>> {
          if (c.updater_fails) return Err("no updater here");
          return fixture.updater();
        },
        [&] { ++restarts; });
    EXPECT_EQ(lines(sink), c.expected) << c.what;
    EXPECT_EQ(restarts, c.restarted ? 1 : 0) << c.what;
    ASSERT_EQ(fixture.launcher.launched.size(), c.restarted ? 1u : 0u) << c.what;
    if (c.restarted) {
      EXPECT_EQ(fixture.launcher.launched[0].file_bytes, package) << c.what;
    }
  }
}

TEST(UpdateCheck, APackageThatFailsVerificationIsNeitherInstalledNorFollowedByARestart) {
  test::UpdateFixture fixture;
  auto tampered = test::package_bytes();
  tampered[500] ^= 1;
  fixture.offer({tampered}, true, test::package_bytes());
  logging::CaptureSink sink;
  int restarts = 0;
  run_update_check([&]() -> Result<std::shared_ptr<shell::updater::Updater>> { return fixture.updater(); },
                   [&] { ++restarts; });
  const auto seen = lines(sink);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1], (Line{Level::Info, "download finished"}));
  EXPECT_EQ(seen[2].level, Level::Error);
  EXPECT_TRUE(seen[2].message.starts_with("failed to install update: The signature verification failed"))
      << seen[2].message;
  EXPECT_EQ(restarts, 0);
  EXPECT_TRUE(fixture.launcher.launched.empty());
  EXPECT_TRUE(std::filesystem::is_empty(fixture.staging));
}

}  // namespace
}  // namespace keltrin::updater
