#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "shell/app_context.h"
#include "shell/embedded_file.h"
#include "shell/updater/updater.h"
#include "support/signing.h"
#include "support/update_fixture.h"

namespace keltrin::shell::updater {
namespace {

// The program's updater comes from the build's configuration without touching the network; an
// unusable configuration is refused with the reason.
TEST(SystemUpdater, IsMadeFromTheConfigurationOrRefusedWithTheReason) {
  auto built = create_app_context(embedded::page_files());
  ASSERT_TRUE(built) << built.error();
  const auto made = system_updater(*built);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ((*made)->settings().current_version, "0.0.20");
  EXPECT_FALSE((*made)->settings().http.allow_plain_http);
  EXPECT_EQ((*made)->settings().description_limits, kDescriptionLimits);
  EXPECT_EQ((*made)->settings().package_limits, kPackageLimits);

  const struct {
    const char* what;
    std::function<void(UpdaterConfig&)> change;
    std::string error_start;
  } cases[] = {
      {"inactive", [](UpdaterConfig& c) { c.active = false; }, "the updater is not active"},
      {"no endpoint", [](UpdaterConfig& c) { c.endpoints.clear(); }, "the updater has no endpoint"},
      {"plain http", [](UpdaterConfig& c) { c.endpoints = {"http://updates.example.com/{{target}}"}; },
       "the endpoint `http://updates.example.com/{{target}}` is not an https address"},
      {"key not Base64", [](UpdaterConfig& c) { c.pubkey = "not a key"; },
       "the updater's public key is unusable: the public key is not Base64 text"},
      {"key of another kind",
       [](UpdaterConfig& c) { c.pubkey = test::base64("untrusted comment: x\nAAAA\n"); },
       "the updater's public key is unusable: the key line is not a minisign Ed25519 public key"},
  };
  for (const auto& c : cases) {
    auto context = *built;
    c.change(context.config.updater);
    const auto refused = system_updater(context);
    ASSERT_FALSE(refused) << c.what;
    EXPECT_EQ(refused.error(), c.error_start) << c.what;
  }

  // The harness's loopback endpoint: plain http, which only a configuration that allows it takes.
  auto loopback = *built;
  loopback.config.updater.endpoints = {"http://127.0.0.1:9/{{target}}"};
  loopback.config.updater.allow_plain_http = true;
  const auto allowed = system_updater(loopback);
  ASSERT_TRUE(allowed) << allowed.error();
  EXPECT_TRUE((*allowed)->settings().http.allow_plain_http);

  // The harness's shorter bounds for a test's server replace the two that a stuck server meets.
  loopback.config.updater.description_limit = std::chrono::milliseconds(1500);
  loopback.config.updater.download_stall_limit = std::chrono::milliseconds(250);
  const auto limited = system_updater(loopback);
  ASSERT_TRUE(limited) << limited.error();
  EXPECT_EQ((*limited)->settings().description_limits.total, std::chrono::milliseconds(1500));
  EXPECT_EQ((*limited)->settings().package_limits.stall, std::chrono::milliseconds(250));
  EXPECT_EQ((*limited)->settings().package_limits.total, kPackageLimits.total);
}

// The release description is held to its overall bound and the package to its stall bound, never
// the other way round: a package of many megabytes on a slow line must not end at a minute.
TEST(Updater, HoldsEachRequestToTheLimitsOfItsKind) {
  test::UpdateFixture fixture;
  fixture.offer({test::package_bytes()}, true, test::package_bytes());
  const auto updater = fixture.updater();
  const auto found = updater->check();
  ASSERT_TRUE(found && *found) << (found ? "no update" : found.error());
  ASSERT_TRUE(updater->download(**found, {}));
  EXPECT_EQ(fixture.http->limits, (std::vector<RequestLimits>{kDescriptionLimits, kPackageLimits}));
}

}  // namespace
}  // namespace keltrin::shell::updater
