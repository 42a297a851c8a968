/*
 * Checks that the configuration files embedded in the build load into an AppConfig with the
 * expected identity, window, updater and content-security policy values, and that a broken file is
 * reported with an exact error instead of being used. built_config loads once and every test reads
 * that shared result, while with_file builds a variant file set for the failure cases. The last
 * test checks that create_app_context assembles a full context from the embedded page files alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/app_config.h"
#include "shell/app_context.h"
#include "shell/csp.h"

namespace keltrin::shell {
namespace {

// Loads on the first call only, because it is a function-local static, so every test shares one
// load. A failed load records a test failure and falls back to a default AppConfig, so later tests
// fail on values instead of dereferencing an empty result.
const AppConfig& built_config() {
  static const AppConfig config = [] {
    auto loaded = load_app_config(embedded::config_files());
    EXPECT_TRUE(loaded) << loaded.error();
    return loaded ? *loaded : AppConfig{};
  }();
  return config;
}

TEST(AppConfig, IdentityWindowAndUpdaterOfTheBuild) {
  const auto& config = built_config();
  EXPECT_EQ(config.identity.identifier, "com.harvik.keltrin");
  EXPECT_EQ(config.identity.product_name, "Keltrin");
  EXPECT_EQ(config.identity.version, "0.0.20");
  // The text version and the parsed SemVer must agree. The extra parentheses keep the braced
  // initializer's commas out of the macro's argument list.
  EXPECT_EQ(config.identity.semver, (SemVer{0, 0, 20}));
  EXPECT_EQ(config.identity.bundle_icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                      "icons/icon.icns", "icons/icon.ico"}));

  EXPECT_EQ(config.window.label, "main");
  EXPECT_EQ(config.window.page, "index.html");
  EXPECT_EQ(config.window.title, "Keltrin 0.0.20");
  EXPECT_EQ(config.window.width, 1024.0);
  EXPECT_EQ(config.window.height, 768.0);
  EXPECT_FALSE(config.window.devtools);
  EXPECT_EQ(config.window.dev_server_port, 1420);
  // A 32 x 32 icon at four bytes per RGBA pixel is 32 * 32 * 4 = 4096 bytes, the same size the
  // window.conf error case demands.
  EXPECT_EQ(config.window.icon_rgba.size(), 32u * 32u * 4u);

  EXPECT_TRUE(config.updater.active);
  ASSERT_EQ(config.updater.endpoints.size(), 1u);
  // The host is a build-time macro pasted into the literal. The {{target}} and {{current_version}}
  // placeholders stay unfilled until updater_url is called.
  EXPECT_EQ(config.updater.endpoints[0],
            "https://" KELTRIN_UPDATE_HOST "/api/update/{{target}}/{{current_version}}");
  EXPECT_EQ(config.updater.pubkey.size(), 152u);
}

TEST(AppConfig, UpdateUrlEndsWithTargetAndVersion) {
  const auto& config = built_config();
  // Fills the single endpoint: {{target}} becomes windows-x86_64 and {{current_version}} becomes
  // the configured 0.0.20.
  const auto url = updater_url(config.updater.endpoints.at(0), "windows-x86_64", config.identity.version);
  EXPECT_EQ(url, "https://" KELTRIN_UPDATE_HOST "/api/update/windows-x86_64/0.0.20");
}

TEST(AppConfig, PolicyTextHasTheNineDirectivesInOrder) {
  const std::string a = "https://*." KELTRIN_ANALYTICS_DOMAIN_A, b = "https://*." KELTRIN_ANALYTICS_DOMAIN_B;
  const std::string ipc = KELTRIN_IPC_HOST;
  // Directives are joined by "; " and their sources by single spaces, in the order the
  // configuration lists them.
  const std::string expected =
      "default-src 'self' ipc:; script-src 'self' 'unsafe-inline' " + a + " " + b +
      "; style-src 'self' 'unsafe-inline'; connect-src 'self' ipc: http://" + ipc + " ws://" + ipc +
      " wss://" + ipc + " data: blob: " + a + " " + b + " https://" KELTRIN_ANALYTICS_API_HOST +
      "; img-src 'self' data: https: blob:; font-src 'self' data:; worker-src 'self' " + a + " " + b +
      "; child-src 'self' " + a + " " + b + "; frame-src 'self' " + a + " " + b;
  EXPECT_EQ(policy_text(built_config().csp), expected);
}

// A configuration with one file replaced, to show that a broken build input is reported, not used.
std::vector<EmbeddedFile> with_file(std::string_view path, std::string_view text) {
  // Copies every embedded file except the one at path, then appends the replacement, so the
  // replaced file ends up last. If path names no embedded file, the text is simply added.
  std::vector<EmbeddedFile> files;
  for (const auto& file : embedded::config_files())
    if (file.path != path) files.push_back(file);
  files.push_back({path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}});
  return files;
}

TEST(AppConfig, BrokenInputsAreReported) {
  // Each case replaces one file and gives the exact error expected. The cases are a missing key, a
  // key set twice, a line without `=`, the malformed version 0.01.2, a non-boolean flag, an icon
  // pointing at a file that is not 4096 bytes, and a policy with no directive. Errors tied to a
  // line put its number after the file name, as in identity.conf:2.
  const struct {
    std::string_view file, text, error;
  } cases[] = {
      {"identity.conf", "identifier = x\nproduct_name = P\nbundle_icons =\n",
       "identity.conf: `version` is missing"},
      {"identity.conf", "identifier = x\nidentifier = y\n", "identity.conf:2: `identifier` is set twice"},
      {"identity.conf", "# comment\njust words\n", "identity.conf:2: expected `key = value`"},
      {"identity.conf", "identifier = x\nproduct_name = P\nversion = 0.01.2\nbundle_icons =\n",
       "identity.conf: `0.01.2` is not a version"},
      {"window.conf",
       "label = main\npage = p\nwidth = 10\nheight = 10\ndevtools = no\ndev_server_port = 1\nicon = "
       "window-icon.rgba\n",
       "window.conf: `devtools` must be true or false"},
      {"window.conf",
       "label = main\npage = p\nwidth = 10\nheight = 10\ndevtools = false\ndev_server_port = 1\nicon = "
       "csp.conf\n",
       "window.conf: `csp.conf` must hold 4096 bytes of 32 x 32 RGBA"},
      {"csp.conf", "# nothing\n", "csp.conf: no directive"},
  };
  for (const auto& c : cases) {
    const auto files = with_file(c.file, c.text);
    auto loaded = load_app_config(files);
    // ASSERT ends the test at the first case that loads, since error() would hold nothing to
    // compare.
    ASSERT_FALSE(loaded) << c.text;
    EXPECT_EQ(loaded.error(), c.error);
  }
}

TEST(AppContext, BuildsFromTheEmbeddedFiles) {
  auto context = create_app_context(embedded::page_files());
  ASSERT_TRUE(context) << context.error();
  EXPECT_EQ(context->package.name, "Keltrin");
  EXPECT_EQ(context->package.version, (SemVer{0, 0, 20}));
  // Pins the number of permission entries, so adding or removing a permission means updating this
  // count.
  EXPECT_EQ(context->permissions.entries().size(), 98u);
  EXPECT_NE(find_file(context->page_files, "index.html"), nullptr);
}

}  // namespace
}  // namespace keltrin::shell
