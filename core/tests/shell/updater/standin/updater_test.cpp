// The updater with the build's real HTTP client against a server on 127.0.0.1 (plain http, which
// only tests may allow).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <stop_token>

#include "shell/updater/standin/test_server.h"
#include "shell/updater/updater.h"
#include "support/fakes.h"
#include "support/signing.h"
#include "support/standin/stalling_server.h"
#include "support/temp_dir.h"
#include "support/update_fixture.h"

namespace keltrin::shell::updater {
namespace {
using test::Route;

// Each test gets a fresh loopback server, signing key, recording launcher and staging directory,
// and its updaters use the build's real HTTP client, so every request crosses the loopback socket.
class LoopbackUpdater : public ::testing::Test {
 protected:
  // Builds an updater that trusts the fixture's key and takes itself to be at 0.0.20. `adjust`
  // runs last, so it can override any of these settings, including the limits.
  Result<std::shared_ptr<Updater>> make(std::string endpoint, bool allow_plain_http = true,
                                        const std::function<void(UpdaterSettings&)>& adjust = {}) {
    UpdaterSettings settings;
    settings.endpoints = {std::move(endpoint)};
    settings.pubkey = key.public_key_base64();
    settings.current_version = "0.0.20";
    settings.http.allow_plain_http = allow_plain_http;
    if (adjust) adjust(settings);
    Installer::Options options;
    options.staging_root = staging.path();
    options.launcher = &launcher;
    options.after_launch = [] {};
    return Updater::create(settings, make_http_client(settings.http), std::make_shared<Installer>(options));
  }
  std::shared_ptr<Updater> updater() {
    // `url` passes the path as a format argument, so `{{target}}` and `{{current_version}}` reach
    // the updater as written, and the updater fills them in to give `check_path()`.
    auto made = make(server.url("/api/update/{{target}}/{{current_version}}"));
    EXPECT_TRUE(made) << made.error();
    return made ? *made : nullptr;
  }
  // One fixed path for every check, because `make` always sets the version to 0.0.20.
  std::string check_path() const { return fmt::format("/api/update/{}/0.0.20", default_target()); }
  void describe(Route route) { server.route(check_path(), std::move(route)); }

  test::TestServer server;
  test::SigningKey key;
  test::RecordingLauncher launcher;
  keltrin::testing::TempDir staging;
};

TEST_F(LoopbackUpdater, NoUpdateWhenTheServerOffersNothingNewer) {
  // Four ways to offer nothing newer: no content, the same version, an older one, and a
  // pre-release of the current version. None may count as an update.
  const Route answers[] = {
      {204, ""},
      {200, test::release_json("0.0.20", server.url("/pkg"), "c2ln")},
      {200, test::release_json("0.0.19", server.url("/pkg"), "c2ln")},
      {200, test::release_json("0.0.20-rc.1", server.url("/pkg"), "c2ln")},
  };
  // Each answer gets a fresh updater but the same server, so `paths()` gains one entry per check.
  for (const auto& answer : answers) {
    describe(answer);
    const auto found = updater()->check();
    ASSERT_TRUE(found) << found.error();
    EXPECT_FALSE(*found) << answer.body;
  }
  // The target name and the version fill the endpoint's last two segments.
  EXPECT_EQ(server.paths(), std::vector<std::string>(std::size(answers), check_path()));
}

TEST_F(LoopbackUpdater, ABadAnswerIsACheckError) {
  const struct {
    Route answer;
    std::string error_start;
  } cases[] = {
      {{200, "<html>maintenance</html>"}, "the release description is not JSON: "},
      {{200, R"(["0.0.21"])"}, "the release description is not a JSON object"},
      {{200, R"({"version":"next","platforms":{}})"},
       "the release description's version `next` is not a version"},
      {{200, R"({"version":"0.0.21","platforms":{"other-target":{"url":"http://x/y","signature":"c2ln"}}})"},
       "the release description has no package for "},
      {{200, R"({"version":"0.0.21"})"}, "the release description needs an object `platforms`"},
      {{500, "oops"}, "the update server answered " + server.url(check_path()) + " with status 500"},
      {{404, ""}, "the update server answered " + server.url(check_path()) + " with status 404"},
  };
  for (const auto& c : cases) {
    describe(c.answer);
    const auto found = updater()->check();
    // Each bad answer must fail the check rather than report no update. Only the start of each
    // message is compared.
    ASSERT_FALSE(found) << c.answer.body;
    EXPECT_TRUE(found.error().starts_with(c.error_start)) << found.error();
  }
}

TEST_F(LoopbackUpdater, AnUnreachableEndpointIsACheckError) {
  // Here the URL is itself the format string, so each `{{{{` becomes `{{` and the updater still
  // sees its placeholders. Nothing listens on the port, so the connection fails.
  const auto url = fmt::format("http://127.0.0.1:{}/api/update/{{{{target}}}}/{{{{current_version}}}}",
                               test::closed_port());
  const auto found = (*make(url))->check();
  ASSERT_FALSE(found);
  EXPECT_TRUE(found.error().starts_with("could not fetch http://127.0.0.1:")) << found.error();
}

TEST_F(LoopbackUpdater, InstallsExactlyTheServedBytesWithOrWithoutAnnouncedLength) {
  // Covers both framings, a Content-Length body and a chunked one with no announced length. The
  // launcher's record is cleared because the fixture lives across both passes.
  for (const bool chunked : {false, true}) {
    launcher.launched.clear();
    const auto package = test::package_bytes();
    server.route("/pkg", {200, package, chunked});
    // The signature covers exactly the bytes served, so a correct download verifies.
    describe({200, test::release_json("0.0.21", server.url("/pkg"), key.signature_base64(package))});
    const auto found = updater()->check();
    ASSERT_TRUE(found && *found) << (found ? "no update" : found.error());
    EXPECT_EQ((*found)->version, "0.0.21");

    std::uint64_t received = 0;
    std::vector<std::optional<std::uint64_t>> totals;
    int finished = 0;
    DownloadEvents events;
    // Adds up the pieces so the sum can be checked against the package size, and keeps each
    // announced total.
    events.on_chunk = [&](std::uint64_t length, std::optional<std::uint64_t> total) {
      received += length;
      totals.push_back(total);
    };
    events.on_finish = [&] { ++finished; };
    const auto installed = updater()->download_and_install(**found, events);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(received, package.size());
    EXPECT_EQ(finished, 1);
    for (const auto& total : totals)
      EXPECT_EQ(total, chunked ? std::nullopt : std::optional<std::uint64_t>(1000));
    ASSERT_EQ(launcher.launched.size(), 1u);
    EXPECT_EQ(launcher.launched[0].file_bytes, package);
    EXPECT_EQ(launcher.launched[0].request.arguments, std::vector<std::string>{"--update"});
    // The launched program sits two directory levels below the staging root.
    EXPECT_EQ(launcher.launched[0].request.program.parent_path().parent_path(), staging.path());
  }
}

TEST_F(LoopbackUpdater, ATamperedPackageIsRefusedAndNeverLaunched) {
  const auto package = test::package_bytes();
  auto tampered = package;
  // Flips one bit of byte 100 while the signature still covers the original bytes.
  tampered[100] ^= 0x20;
  server.route("/pkg", {200, tampered});
  describe({200, test::release_json("0.0.21", server.url("/pkg"), key.signature_base64(package))});
  const auto found = updater()->check();
  ASSERT_TRUE(found && *found);
  const auto installed = updater()->download_and_install(**found, {});
  ASSERT_FALSE(installed);
  EXPECT_TRUE(installed.error().starts_with("The signature verification failed")) << installed.error();
  EXPECT_TRUE(launcher.launched.empty());
  // A refused package leaves nothing behind in staging.
  EXPECT_TRUE(std::filesystem::is_empty(staging.path()));
}

TEST_F(LoopbackUpdater, PlainHttpIsRefusedUnlessATestAllowsIt) {
  const auto refused = make(server.url("/api/update/{{target}}/{{current_version}}"), false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the endpoint `" + server.url("/api/update/{{target}}/{{current_version}}") +
                                 "` is not an https address");
  // A client made with default settings also refuses the http URL. The empty `paths()` shows the
  // request never reached the server.
  const auto client = make_http_client();
  const auto fetched = client->get(
      server.url("/x"), "*/*", kDescriptionLimits, {}, [](const ResponseHead&) { return Result<void>{}; },
      [](std::string_view) { return Result<void>{}; });
  ASSERT_FALSE(fetched);
  EXPECT_TRUE(server.paths().empty());
}

// A server that trickles a byte every half second, or sends nothing at all, holds a check only for
// the whole-request bound and a download only until it has brought less than 1 KiB in the stall
// window; each ends with the bound's own words. Only lower bounds on the time: a busy machine may
// take longer to notice, never less.
TEST_F(LoopbackUpdater, ASlowServerHoldsARequestOnlyUntilItsBound) {
  using namespace std::chrono_literals;
  using Clock = std::chrono::steady_clock;
  // A fresh stalling server for each mode, holding both the check path and the package path.
  for (const test::Hold how : {test::Hold::kTrickle, test::Hold::kSilent}) {
    test::StallingServer slow;
    slow.hold(check_path(), how);
    slow.hold("/pkg", how);
    const auto made =
        make(slow.url("/api/update/{{target}}/{{current_version}}"), true, [](UpdaterSettings& s) {
          s.description_limits.total = 1500ms;
          s.package_limits.stall = 1000ms;
        });
    ASSERT_TRUE(made) << made.error();

    auto began = Clock::now();
    const auto checked = (*made)->check();
    EXPECT_GE(Clock::now() - began, 1500ms);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(),
              "could not fetch " + slow.url(check_path()) + ": no complete answer within 1500 ms");

    Update update;
    update.version = "0.0.21";
    update.download_url = slow.url("/pkg");
    update.signature = key.signature_base64("package");
    began = Clock::now();
    const auto downloaded = (*made)->download(update, {});
    EXPECT_GE(Clock::now() - began, 1000ms);
    ASSERT_FALSE(downloaded);
    EXPECT_EQ(downloaded.error(), "could not fetch " + slow.url("/pkg") +
                                      ": the transfer stalled: less than 1024 bytes arrived in 1 s");
  }
}

// The limits count from the moment the call was asked, not from the moment its request started: a
// call that waited out its bound fails at once with the bound's words, even where the server would
// answer at once, and the server never hears of it; one that has some of its bound left gets only
// that.
TEST_F(LoopbackUpdater, LimitsCountFromTheMomentTheCallWasAsked) {
  using namespace std::chrono_literals;
  using Clock = std::chrono::steady_clock;
  describe({204, ""});
  server.route("/pkg", {200, test::package_bytes()});
  const auto made = make(server.url("/api/update/{{target}}/{{current_version}}"));
  ASSERT_TRUE(made) << made.error();
  Update update;
  update.version = "0.0.21";
  update.download_url = server.url("/pkg");
  update.signature = key.signature_base64(test::package_bytes());

  // The call is dated 60 s ago, which is the whole description bound. It is already due, so it
  // fails before any connection and names the full bound.
  const auto checked = (*made)->check({Clock::now() - 60s, {}});
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(),
            "could not fetch " + server.url(check_path()) + ": no complete answer within 60 s");
  // Dated 31 s ago against a 30 s stall window, no kibibyte could have arrived in time, so the
  // download fails the same way.
  const auto downloaded = (*made)->download(update, {}, {Clock::now() - 31s, {}});
  ASSERT_FALSE(downloaded);
  EXPECT_EQ(downloaded.error(), "could not fetch " + server.url("/pkg") +
                                    ": the transfer stalled: less than 1024 bytes arrived in 30 s");
  EXPECT_TRUE(server.paths().empty());
  // Dated 50 s ago, the call still has 10 s of its 60 s bound, which is enough for the 204 answer.
  EXPECT_TRUE((*made)->check({Clock::now() - 50s, {}})) << "a call within its bound is made";

  test::StallingServer slow;
  slow.hold(check_path(), test::Hold::kSilent);
  const auto held = make(slow.url("/api/update/{{target}}/{{current_version}}"));
  ASSERT_TRUE(held) << held.error();
  const auto began = Clock::now();
  // Dated 58.5 s ago, the call has only 1.5 s left, so the silent server holds it at least that
  // long. The message still names the whole 60 s bound.
  const auto late = (*held)->check({began - 58500ms, {}});
  EXPECT_GE(Clock::now() - began, 1500ms);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), "could not fetch " + slow.url(check_path()) + ": no complete answer within 60 s");
}

// A call held by a server that sends nothing, with its bounds far away, ends as soon as its stop is
// asked, in the words every held call ends with when the program closes; a stopped download
// installs nothing.
TEST_F(LoopbackUpdater, AStoppedCallEndsAtOnce) {
  using namespace std::chrono_literals;
  // Separate servers, so each `wait_held` counts only its own request. The check meets silence and
  // the package meets a trickle.
  test::StallingServer slow;
  test::StallingServer slow_package;
  slow.hold(check_path(), test::Hold::kSilent);
  slow_package.hold("/pkg", test::Hold::kTrickle);
  const auto made =
      make(slow.url("/api/update/{{target}}/{{current_version}}"), true, [](UpdaterSettings& s) {
        // Ten-minute bounds, so only the stop can end either call within the test.
        s.description_limits.total = 10min;
        s.package_limits.stall = 10min;
      });
  ASSERT_TRUE(made) << made.error();
  Update update;
  update.version = "0.0.21";
  update.download_url = slow_package.url("/pkg");
  update.signature = key.signature_base64(test::package_bytes());

  std::stop_source check_stop;
  // The check blocks, so it runs on another thread while this one stops it.
  auto checking = std::async(std::launch::async, [&] {
    return (*made)->check({std::chrono::steady_clock::now(), check_stop.get_token()});
  });
  // The stop comes only once the server holds the request, so it interrupts a call in progress
  // rather than one not yet sent.
  ASSERT_TRUE(slow.wait_held(1, 60s));
  check_stop.request_stop();
  const auto checked = checking.get();
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(), "the program is closing");

  std::stop_source download_stop;
  auto installing = std::async(std::launch::async, [&] {
    return (*made)->download_and_install(update, {},
                                         {std::chrono::steady_clock::now(), download_stop.get_token()});
  });
  ASSERT_TRUE(slow_package.wait_held(1, 60s));
  download_stop.request_stop();
  const auto installed = installing.get();
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "the program is closing");
  EXPECT_TRUE(launcher.launched.empty());
}

}  // namespace
}  // namespace keltrin::shell::updater
