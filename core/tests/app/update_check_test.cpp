/*
 * Tests run_update_check, which takes an updater factory and a restart callback. It logs each
 * outcome under keltrin_lib, downloads an offered package, installs it after signature
 * verification and then calls restart. UpdateFixture supplies fake HTTP responses, a staging
 * directory and a launcher that records installs. Line, PrintTo and lines reduce captured log
 * events to level and message, so EXPECT_EQ can compare them and print them readably. A last test
 * drives check_for_update through a real application context and shell.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app/app_shell.h"
#include "app/update_check.h"
#include "logging/log.h"
#include "shell/app_context.h"
#include "shell/embedded_file.h"
#include "shell/shell.h"
#include "support/signing.h"
#include "support/update_fixture.h"

namespace keltrin::app {
namespace {

using logging::Level;

struct Line {
  Level level;
  std::string message;
  bool operator==(const Line&) const = default;
};

// Found by gtest through argument lookup; it prints the level as its integer value.
void PrintTo(const Line& line, std::ostream* out) {
  *out << static_cast<int>(line.level) << " " << line.message;
}

// Keeps only events with the keltrin_lib target, in the order they were logged.
std::vector<Line> lines(const logging::CaptureSink& sink) {
  std::vector<Line> out;
  for (const auto& event : sink.events())
    if (event.target == "keltrin_lib") out.push_back({event.level, event.message});
  return out;
}

TEST(UpdateCheck, LogsEachOutcomeAndRestartsOnlyAfterAnInstall) {
  const auto package = test::package_bytes();
  // Splits the package at 400 and 800, so progress is logged as running totals: 400, 800, then
  // 1000 of 1000.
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
         // A 204 with an empty body for the check URL means no newer version, and only "no update
         // available" is logged.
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
    // A factory returning Err yields the single "failed to get updater" line; the callback counts
    // restarts.
    run_update_check(
        [&]() -> Result<std::shared_ptr<shell::updater::Updater>> {
          if (c.updater_fails) return Err("no updater here");
          return fixture.updater();
        },
        [&] { ++restarts; });
    EXPECT_EQ(lines(sink), c.expected) << c.what;
    EXPECT_EQ(restarts, c.restarted ? 1 : 0) << c.what;
    // ASSERT so that launched[0] is only read when a launch happened; the launched bytes must be
    // the package itself.
    ASSERT_EQ(fixture.launcher.launched.size(), c.restarted ? 1u : 0u) << c.what;
    if (c.restarted) {
      EXPECT_EQ(fixture.launcher.launched[0].file_bytes, package) << c.what;
    }
  }
}

TEST(UpdateCheck, APackageThatFailsVerificationIsNeitherInstalledNorFollowedByARestart) {
  test::UpdateFixture fixture;
  auto tampered = test::package_bytes();
  // One bit of byte 500 is flipped, so the served bytes differ from the package passed alongside
  // and verification must fail.
  tampered[500] ^= 1;
  fixture.offer({tampered}, true, test::package_bytes());
  logging::CaptureSink sink;
  int restarts = 0;
  run_update_check([&]() -> Result<std::shared_ptr<shell::updater::Updater>> { return fixture.updater(); },
                   [&] { ++restarts; });
  const auto seen = lines(sink);
  // Three lines: one progress line, "download finished", then the install error; the progress line
  // is not checked.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1], (Line{Level::Info, "download finished"}));
  EXPECT_EQ(seen[2].level, Level::Error);
  EXPECT_TRUE(seen[2].message.starts_with("failed to install update: The signature verification failed"))
      << seen[2].message;
  EXPECT_EQ(restarts, 0);
  EXPECT_TRUE(fixture.launcher.launched.empty());
  // An empty staging directory shows the rejected package was not left behind.
  EXPECT_TRUE(std::filesystem::is_empty(fixture.staging.path()));
}

}  // namespace
}  // namespace keltrin::app

namespace keltrin::app {
namespace {

// The program's own start-up check, from the application's configuration through the shell: an
// endpoint that refuses the connection gives the one ERROR line and no restart.
TEST(CheckForUpdate, AnUnreachableEndpointIsLoggedAndTheProgramGoesOn) {
  auto context = shell::create_app_context(embedded::page_files());
  ASSERT_TRUE(context) << context.error();
  const test::SigningKey key;
  // Port 1 on the loopback address refuses the connection; the placeholders stay in the URL, and
  // only the prefix is checked.
  context->config.updater.endpoints = {"https://127.0.0.1:1/api/update/{{target}}/{{current_version}}"};
  // A real public key completes the updater configuration, so the shell builds and the check gets
  // as far as fetching.
  context->config.updater.pubkey = key.public_key_base64();
  testing::RecordingFrontEnd front_end;
  logging::CaptureSink sink;
  {
    auto shell = shell::ShellBuilder().build(std::move(*context), front_end, front_end);
    ASSERT_TRUE(shell) << shell.error();
    check_for_update((*shell)->app());
    // Destroying the shell finishes the work already handed to its runtime.
  }
  // Read only after the shell's block ends, once its runtime has finished the check.
  const auto messages = sink.messages("keltrin_lib");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(
      messages[0].starts_with("failed to check for update: could not fetch https://127.0.0.1:1/api/update/"))
      << messages[0];
  EXPECT_EQ(front_end.restarts, 0);
}

}  // namespace
}  // namespace keltrin::app
