/*
 * Runs the program's process, shell-open and updater plugins on a real shell built with the
 * program's grant. PluginsTest wires each plugin to a recording seam: exit codes, opened addresses
 * and a count of updater lookups. The updater comes from test::UpdateFixture, whose scripted HTTP
 * client and launcher decide what a check offers and record what gets launched. Replies are
 * awaited on futures, and updater progress is read back from the front end's recorded events under
 * a channel's event name. UpdaterShell with GatedHttp drives the updater plugin alone, holding
 * requests until the test opens them, to test checks and downloads asked concurrently.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <regex>
#include <set>
#include <string>

#include "json/reader.h"
#include "json/writer.h"
#include "shell/app_context.h"
#include "shell/channel.h"
#include "shell/embedded_file.h"
#include "shell/process_plugin.h"
#include "shell/shell.h"
#include "shell/shell_open.h"
#include "shell/updater/updater_plugin.h"
#include "support/recording_front_end.h"
#include "support/update_fixture.h"

namespace keltrin::shell {
namespace {

using testing::RecordingFrontEnd;

// Dereferences the parse result without a check, so it serves only the test's own JSON literals.
json::Value parsed(std::string_view text) {
  return *json::parse_value(text);
}

Reply error(std::string text) {
  return {false, json::Value(std::move(text))};
}

// The program's three plugins with recording seams, on a real shell with the program's grant.
class PluginsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto context = create_app_context(embedded::page_files());
    ASSERT_TRUE(context) << context.error();
    // The exit seam records the code instead of ending the process. The open seam records every
    // address it is handed and fails any address containing "fails". The updater factory counts
    // lookups and returns the fixture's updater.
    auto built = ShellBuilder()
                     .plugin(make_process_plugin([this](int code) { exit_codes.push_back(code); }))
                     .plugin(make_shell_open_plugin([this](std::string_view url) -> Result<void> {
                       opened.emplace_back(url);
                       if (url.find("fails") != std::string_view::npos)
                         return Err("no handler for the address");
                       return {};
                     }))
                     .plugin(updater::make_updater_plugin([this](const AppHandle&) {
                       ++updaters_obtained;
                       return Result<std::shared_ptr<updater::Updater>>(fixture.updater());
                     }))
                     .build(std::move(*context), front_end, front_end, {.workers = 2, .blocking_threads = 2});
    ASSERT_TRUE(built) << built.error();
    shell = std::move(*built);
  }

  // Invokes and waits (within a bound) for the one reply; an invoke that replies nothing gives
  // nullopt.
  std::optional<Reply> call(std::string command, json::Value args = json::Object{},
                            std::string label = "main", bool local = true) {
    // Unlike the plain shell test's call, the wait here gives up after 30 s and returns nullopt
    // for a command that never replies.
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    shell->invoke({std::move(command), std::move(args), std::move(label), local},
                  [promise](Reply reply) { promise->set_value(std::move(reply)); });
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return std::nullopt;
    return future.get();
  }

  // Keeps only events named channel_event(channel), in the order they were recorded, and returns
  // their payloads.
  std::vector<json::Value> channel_messages(std::uint64_t channel) {
    std::vector<json::Value> messages;
    for (const auto& [event, payload] : front_end.events())
      if (event == channel_event(channel)) messages.push_back(payload);
    return messages;
  }

  // Declared first and destroyed last, after `shell`, which holds the updater the fixture handed
  // out.
  test::UpdateFixture fixture;
  RecordingFrontEnd front_end;
  std::vector<int> exit_codes;
  std::vector<std::string> opened;
  std::atomic<int> updaters_obtained = 0;
  std::unique_ptr<Shell> shell;
};

// Each command exists, but the label, the local flag or the operation falls outside the grant.
// Every reply must be ok=false with no seam touched: nothing opened, no exit, no restart and no
// updater obtained.
TEST_F(PluginsTest, CallsOutsideTheGrantAreRefusedAndRunNothing) {
  const struct {
    const char* command;
    json::Value args;
    const char* label;
    bool local;
  } cases[] = {
      {"plugin:shell|execute", parsed(R"({"program":"sh","args":["-c","true"]})"), "main", true},
      {"plugin:shell|spawn", json::Object{}, "main", true},
      {"plugin:shell|open", parsed(R"({"path":"https://example.com"})"), "other", true},
      {"plugin:shell|open", parsed(R"({"path":"https://example.com"})"), "main", false},
      {"plugin:process|exit", parsed(R"({"code":0})"), "settings", true},
      {"plugin:process|restart", json::Object{}, "main", false},
      {"plugin:updater|check", json::Object{}, "other", true},
      {"plugin:updater|download_and_install", parsed(R"({"rid":1,"onEvent":1})"), "main", false},
  };
  for (const auto& c : cases) {
    const auto reply = call(c.command, c.args, c.label, c.local);
    ASSERT_TRUE(reply) << c.command;
    EXPECT_FALSE(reply->ok) << c.command << " from " << c.label;
  }
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(exit_codes.empty());
  EXPECT_EQ(front_end.restarts, 0);
  EXPECT_EQ(updaters_obtained, 0);
}

TEST_F(PluginsTest, ShellOpenHandsOnlyAddressesWithinItsScopeToTheSystem) {
  const struct {
    const char* url;
    bool opens;
  } cases[] = {
      {"https://example.com/guide?a=1&b=2", true},
      {"http://example.com", true},
      {"https://ab", true},
      {"mailto:someone@example.com", true},
      {"tel:0301234567", true},
      {"https://a", false},  // the scope wants one more character after the host's first word
      {"tel:+49301234567", false},
      {"HTTPS://example.com", false},
      {" https://example.com", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com", false},
      {"https://", false},
  };
  for (const auto& c : cases) {
    // Cleared on each round so that `opened` holds only this case's address.
    opened.clear();
    json::Object args;
    args["path"] = c.url;
    const auto reply = call("plugin:shell|open", args);
    ASSERT_TRUE(reply) << c.url;
    EXPECT_EQ(reply->ok, c.opens) << c.url;
    // A refused address never reaches the seam. An allowed one reaches it exactly once, unchanged.
    EXPECT_EQ(opened, c.opens ? std::vector<std::string>{c.url} : std::vector<std::string>{}) << c.url;
  }
  // The opener's failure text becomes the reply's error unchanged.
  EXPECT_EQ(call("plugin:shell|open", parsed(R"({"path":"https://example.com/fails"})")),
            error("no handler for the address"));
  EXPECT_EQ(
      call("plugin:shell|open", json::Object{}),
      error("invalid args `path` for command `plugin:shell|open`: command plugin:shell|open missing required "
            "key path"));
}

// The scope check answers what a search for the scope's pattern answers, on the addresses where the
// pattern's pieces decide (the word after the prefix, the one character ".+" needs, the line ends
// "." refuses, the anchor), and in a few steps on an address of any length, where the library's
// matcher runs out of stack.
TEST(ShellOpenScope, AnswersAsItsPatternDoes) {
  using namespace std::string_literals;
  // Each address must get the same answer from std::regex_search with the scope pattern as from
  // shell_open_allows, including the ones with embedded NUL, tab, CR/LF and UTF-8 bytes.
  const struct {
    std::string url;
    bool allowed;
  } cases[] = {
      {"https://example.com/guide?a=1&b=2", true},
      {"http://example.com", true},
      {"https://ab", true},
      {"https://a", false},
      {"https://_x", true},
      {"https://a-", true},
      {"https://-x", false},
      {"https:// x", false},
      {"https://a b", true},
      {"https://a\tb", true},
      {"https://a\n", false},
      {"https://a\r", false},
      {"https://a\nbc", false},
      {"https://ab\n", true},
      {"https://a\0"s, true},
      {"https://\xC3\xA9t\xC3\xA9", false},
      {"https://a\xC3\xA9", true},
      {"https:/ab", false},
      {"http:ab", false},
      {"HTTPS://example.com", false},
      {"xhttps://ab", false},
      {"\nhttps://ab", false},
      {" https://example.com", false},
      {"mailto:someone@example.com", true},
      {"mailto:@example.com", false},
      {"mailto:a", false},
      {"mailto:a\r\n", false},
      {"tel:0301234567", true},
      {"tel:12", true},
      {"tel:1", false},
      {"tel:+49301234567", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com", false},
      {"https://", false},
      {"", false},
  };
  const std::regex pattern(std::string(kShellOpenScope), std::regex::ECMAScript);
  for (const auto& c : cases) {
    EXPECT_EQ(std::regex_search(c.url, pattern), c.allowed)
        << "the pattern on " << ::testing::PrintToString(c.url);
    EXPECT_EQ(shell_open_allows(c.url), c.allowed) << ::testing::PrintToString(c.url);
  }
  // One allowed shape, one refused by the line end after a single character, and one refused by
  // its scheme, each at three lengths up to a million characters. Only shell_open_allows runs on
  // these.
  for (const std::size_t length : {20'000u, 100'000u, 1'000'000u}) {
    const std::string word(length, 'a');
    EXPECT_TRUE(shell_open_allows("https://" + word)) << length;
    EXPECT_FALSE(shell_open_allows("https://a\n" + word)) << length;
    EXPECT_FALSE(shell_open_allows("ftp://" + word)) << length;
  }
}

TEST_F(PluginsTest, ProcessExitsWithTheGivenCodeAndRestartsThroughTheShell) {
  // exit sends no reply, and the callback fails the test if one comes. The code is recorded before
  // invoke returns.
  shell->invoke({"plugin:process|exit", parsed(R"({"code":3})")}, [](Reply) { FAIL() << "exit replied"; });
  EXPECT_EQ(exit_codes, std::vector<int>{3});
  // A JSON string "3" is not taken as a number, even when it spells one.
  EXPECT_EQ(call("plugin:process|exit", parsed(R"({"code":"3"})")),
            error("invalid args `code` for command `plugin:process|exit`: expected a 32-bit integer"));
  shell->invoke({"plugin:process|restart", json::Object{}}, [](Reply) { FAIL() << "restart replied"; });
  EXPECT_EQ(front_end.restarts, 1);
}

// A 1000-byte package served in pieces of 400, 400 and 200. Comparing with the next test, the
// second argument `true` makes Started carry contentLength, and the third argument is the bytes
// the signature covers.
TEST_F(PluginsTest, UpdaterChecksDownloadsWithProgressAndInstallsTheVerifiedBytes) {
  const auto package = test::package_bytes();
  fixture.offer({package.substr(0, 400), package.substr(400, 400), package.substr(800)}, true, package);

  const auto offered = call("plugin:updater|check");
  ASSERT_TRUE(offered && offered->ok) << (offered ? json::to_json(offered->value) : "no reply");
  const auto& handle = offered->value.as_object();
  EXPECT_EQ(handle.at("currentVersion"), json::Value("0.0.20"));
  EXPECT_EQ(handle.at("version"), json::Value("0.0.21"));
  EXPECT_EQ(handle.at("date"), json::Value("2026-01-05T09:30:00Z"));
  EXPECT_EQ(handle.at("body"), json::Value("Faster playback"));
  EXPECT_EQ(handle.at("rawJson").as_object().at("version"), json::Value("0.0.21"));
  // The rid names this offered update in later download and install calls.
  const auto rid = handle.at("rid");

  json::Object args;
  args["rid"] = rid;
  // Channel 7. Progress reaches the front end as events named channel_event(7).
  args["onEvent"] = json::Value(std::uint64_t{7});
  // The reply comes after the whole run: Started, one Progress per piece, Finished, then the
  // launch.
  EXPECT_EQ(call("plugin:updater|download_and_install", args), (Reply{true, nullptr}));
  EXPECT_EQ(channel_messages(7),
            (std::vector<json::Value>{parsed(R"({"event":"Started","data":{"contentLength":1000}})"),
                                      parsed(R"({"event":"Progress","data":{"chunkLength":400}})"),
                                      parsed(R"({"event":"Progress","data":{"chunkLength":400}})"),
                                      parsed(R"({"event":"Progress","data":{"chunkLength":200}})"),
                                      parsed(R"({"event":"Finished"})")}));
  ASSERT_EQ(fixture.launcher.launched.size(), 1u);
  // The launcher received exactly the package bytes that were verified.
  EXPECT_EQ(fixture.launcher.launched[0].file_bytes, package);
}

TEST_F(PluginsTest, UpdaterDownloadKeepsThePackageForALaterInstall) {
  const auto package = test::package_bytes();
  fixture.offer({package}, false, package);
  const auto offered = call("plugin:updater|check");
  ASSERT_TRUE(offered && offered->ok);
  json::Object rid_only;
  rid_only["rid"] = offered->value.as_object().at("rid");
  auto with_channel = rid_only;
  with_channel["onEvent"] = json::Value(std::uint64_t{9});

  // install on an update that has not been downloaded is refused. Once `download` has finished it
  // succeeds from the kept package, and only that install launches anything.
  EXPECT_EQ(call("plugin:updater|install", rid_only), error("the update has not been downloaded"));
  EXPECT_EQ(call("plugin:updater|download", with_channel), (Reply{true, nullptr}));
  // With `false` passed to offer, Started carries an empty data object.
  EXPECT_EQ(channel_messages(9).front(), parsed(R"({"event":"Started","data":{}})"));
  EXPECT_TRUE(fixture.launcher.launched.empty());
  EXPECT_EQ(call("plugin:updater|install", rid_only), (Reply{true, nullptr}));
  ASSERT_EQ(fixture.launcher.launched.size(), 1u);
  EXPECT_EQ(fixture.launcher.launched[0].file_bytes, package);

  // An unknown rid is refused with its number in the text.
  EXPECT_EQ(call("plugin:updater|install", parsed(R"({"rid":999})")),
            error("no update with resource id 999"));
}

TEST_F(PluginsTest, UpdaterReportsNoUpdateAndRefusesATamperedPackage) {
  // A 204 answer to the check means no update: ok with a null value.
  fixture.http->responses[test::check_url()] = {204, {}};
  EXPECT_EQ(call("plugin:updater|check"), (Reply{true, nullptr}));

  auto tampered = test::package_bytes();
  // The served bytes differ in their last byte, while the signature covers the original package.
  // download_and_install must fail with the signature message and launch nothing.
  tampered.back() = '!';
  fixture.offer({tampered}, true, test::package_bytes());
  const auto offered = call("plugin:updater|check");
  ASSERT_TRUE(offered && offered->ok);
  json::Object args;
  args["rid"] = offered->value.as_object().at("rid");
  args["onEvent"] = json::Value(std::uint64_t{1});
  const auto reply = call("plugin:updater|download_and_install", args);
  ASSERT_TRUE(reply && !reply->ok);
  EXPECT_TRUE(reply->value.as_string().starts_with("The signature verification failed"))
      << reply->value.as_string();
  EXPECT_TRUE(fixture.launcher.launched.empty());
}

// Holds every request (or only those for `held_url`) until the test opens it, then answers as the
// scripted client does.
class GatedHttp final : public updater::HttpClient {
 public:
  // gate_ is declared before opened_, so the promise exists when its shared future is taken here.
  // held_ likewise follows reached_.
  explicit GatedHttp(std::shared_ptr<test::ScriptedHttp> inner, std::string held_url = {})
      : inner_(std::move(inner)), held_url_(std::move(held_url)), opened_(gate_.get_future().share()) {}
  // Releases every held request at once. Call it only once, since a second set_value throws.
  void open() { gate_.set_value(); }
  // Ready once a request is held.
  std::shared_future<void> held() const { return held_; }

  Result<updater::ResponseHead> get(const std::string& url, std::string_view accept,
                                    const updater::RequestLimits& limits, const updater::CallStart& call,
                                    const OnHead& on_head, const OnPiece& on_piece) override {
    // An empty held_url_ holds every request. The first held request makes held() ready, then each
    // one waits for open(), and afterwards they run one at a time under the mutex.
    if (held_url_.empty() || url == held_url_) {
      // call_once keeps reached_ from being set twice when several requests are held.
      std::call_once(first_held_, [this] { reached_.set_value(); });
      opened_.wait();
    }
    std::lock_guard lock(mutex_);
    return inner_->get(url, accept, limits, call, on_head, on_piece);
  }

 private:
  std::shared_ptr<test::ScriptedHttp> inner_;
  std::string held_url_;
  std::promise<void> gate_;
  std::shared_future<void> opened_;
  std::promise<void> reached_;
  std::shared_future<void> held_ = reached_.get_future().share();
  std::once_flag first_held_;
  std::mutex mutex_;
};

// An updater of the fixture's key and endpoint, on version 0.0.20, which the fixture offers to update.
updater::UpdaterSettings settings_of(const test::UpdateFixture& fixture) {
  // Version 0.0.20 is below what the fixture offers, so a check finds an update.
  updater::UpdaterSettings settings;
  settings.endpoints = {test::kEndpoint};
  settings.pubkey = fixture.key.public_key_base64();
  settings.current_version = "0.0.20";
  return settings;
}

// The updater plugin alone on a real shell, with an updater of its own over a test's client.
struct UpdaterShell {
  void start(const updater::UpdaterSettings& settings, std::shared_ptr<updater::HttpClient> http,
             std::shared_ptr<updater::Installer> installer) {
    // A failed ASSERT only returns from start, so callers wrap it in ASSERT_NO_FATAL_FAILURE. The
    // factory returns this same `made` result each time it is asked.
    const auto made = updater::Updater::create(settings, std::move(http), std::move(installer));
    ASSERT_TRUE(made) << made.error();
    auto context = create_app_context(embedded::page_files());
    ASSERT_TRUE(context) << context.error();
    auto built = ShellBuilder()
                     .plugin(updater::make_updater_plugin([made](const AppHandle&) { return made; }))
                     .build(std::move(*context), front_end, front_end);
    ASSERT_TRUE(built) << built.error();
    shell = std::move(*built);
  }

  // Invokes `command`; the future holds its one reply.
  std::future<Reply> call(std::string command, json::Value args = json::Object{}) {
    // Does not wait. The caller decides how long to wait on the returned future.
    auto promise = std::make_shared<std::promise<Reply>>();
    shell->invoke({std::move(command), std::move(args)},
                  [promise](Reply reply) { promise->set_value(std::move(reply)); });
    return promise->get_future();
  }

  // Declared before `shell`, so the front end outlives the shell that refers to it.
  RecordingFrontEnd front_end;
  std::unique_ptr<Shell> shell;
};

// Five checks asked while the first is on its way make one request and each get the offer under an
// rid of its own; a check asked once it has answered makes a request of its own.
TEST(UpdaterPlugin, ChecksAskedWhileOneIsOnItsWayShareItsAnswer) {
  test::UpdateFixture fixture;
  fixture.offer({test::package_bytes()}, true, test::package_bytes());
  const auto gated = std::make_shared<GatedHttp>(fixture.http);
  UpdaterShell app;
  ASSERT_NO_FATAL_FAILURE(app.start(settings_of(fixture), gated, std::make_shared<updater::Installer>()));
  const auto check = [&] { return app.call("plugin:updater|check"); };

  std::vector<std::future<Reply>> replies;
  // All five checks are asked before the gate opens, so every one arrives while the first request
  // is held.
  for (int i = 0; i < 5; ++i) replies.push_back(check());
  gated->open();
  std::set<std::string> rids;
  for (auto& reply : replies) {
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const Reply got = reply.get();
    ASSERT_TRUE(got.ok) << json::to_json(got.value);
    EXPECT_EQ(got.value.as_object().at("version"), json::Value("0.0.21"));
    // rid values are compared as JSON text. Five distinct entries show that each check got its own
    // handle on the shared offer.
    rids.insert(json::to_json(got.value.as_object().at("rid")));
  }
  EXPECT_EQ(rids.size(), 5u);
  EXPECT_EQ(fixture.http->requested, std::vector<std::string>{test::check_url()});

  // Asked after the shared check has answered, so it makes a second request of its own.
  auto later = check();
  ASSERT_EQ(later.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_TRUE(later.get().ok);
  EXPECT_EQ(fixture.http->requested.size(), 2u);
}

// A second download of an update whose first download is on its way waits for the package only
// within its own bound, and fails with its words; the first goes on and installs.
TEST(UpdaterPlugin, ASecondDownloadOfTheSameUpdateWaitsOnlyWithinItsBound) {
  using namespace std::chrono_literals;
  test::UpdateFixture fixture;
  const auto package = test::package_bytes();
  fixture.offer({package}, true, package);
  // Only the package URL is held, so the check below answers without waiting.
  const auto gated = std::make_shared<GatedHttp>(fixture.http, test::kPackageUrl);
  updater::UpdaterSettings settings = settings_of(fixture);
  // The 200 ms stall bound also limits how long a second download of the same update waits for the
  // first one's package.
  settings.package_limits.stall = 200ms;
  updater::Installer::Options options;
  options.staging_root = fixture.staging.path();
  options.launcher = &fixture.launcher;
  // A no-op after-launch step, so nothing else runs after the fixture's launcher has been called.
  options.after_launch = [] {};
  UpdaterShell app;
  ASSERT_NO_FATAL_FAILURE(app.start(settings, gated, std::make_shared<updater::Installer>(options)));
  const auto call = [&](std::string command, json::Value args) {
    return app.call(std::move(command), std::move(args));
  };

  auto offered = call("plugin:updater|check", json::Object{});
  ASSERT_EQ(offered.wait_for(30s), std::future_status::ready);
  const Reply offer = offered.get();
  ASSERT_TRUE(offer.ok) << json::to_json(offer.value);
  const auto download = [&](std::uint64_t channel) {
    json::Object args;
    args["rid"] = offer.value.as_object().at("rid");
    args["onEvent"] = json::Value(channel);
    return call("plugin:updater|download_and_install", args);
  };
  auto first = download(1);
  // Waits until the first download's request is held, so the second is asked while the first is
  // still on its way.
  ASSERT_EQ(gated->held().wait_for(30s), std::future_status::ready);
  const auto asked = std::chrono::steady_clock::now();
  auto second = download(2);
  ASSERT_EQ(second.wait_for(30s), std::future_status::ready);
  // The second ends no sooner than its 200 ms bound and fails with the stall text, while the first
  // is still pending.
  EXPECT_GE(std::chrono::steady_clock::now() - asked, 200ms);
  EXPECT_EQ(second.get(), error(std::string("could not fetch ") + test::kPackageUrl +
                                ": the transfer stalled: less than 1024 bytes arrived in 200 ms"));
  EXPECT_EQ(first.wait_for(0s), std::future_status::timeout) << "the first download ended early";

  // Releasing the gate lets the first download finish, verify and launch the package.
  gated->open();
  ASSERT_EQ(first.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(first.get(), (Reply{true, nullptr}));
  ASSERT_EQ(fixture.launcher.launched.size(), 1u);
  EXPECT_EQ(fixture.launcher.launched[0].file_bytes, package);
}

}  // namespace
}  // namespace keltrin::shell
