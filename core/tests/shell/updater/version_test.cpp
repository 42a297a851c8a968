/*
 * Checks parse_version: which strings it takes as semantic versions, the exact error for each it
 * rejects, and that comparison follows precedence, with build metadata ignored.
 */
#include <gtest/gtest.h>

#include "shell/updater/version.h"

namespace keltrin::shell::updater {
namespace {

TEST(Version, ParsesSemanticVersionsOnly) {
  for (const char* good :
       {"0.0.20", "1.2.3-rc.1", "1.2.3+build.7", "1.0.0-alpha-1.x+sha.5114f85", "10.20.30"})
    EXPECT_TRUE(parse_version(good)) << good;
  // Rejected here: missing or extra parts, leading zeros in numbers and numeric prerelease
  // identifiers, empty identifiers, a prefix or leading space, and a twenty-digit major part.
  for (const char* bad : {"", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-01", "1.2.3+", "v1.2.3", "1.2.x",
                          "1.2.3-a..b", " 1.2.3", "99999999999999999999.0.0"}) {
    const auto parsed = parse_version(bad);
    ASSERT_FALSE(parsed) << bad;
    // The error quotes the input in backticks, so the empty string gives "`` is not a version".
    EXPECT_EQ(parsed.error(), std::string("`") + bad + "` is not a version");
  }
}

TEST(Version, OrdersByPrecedence) {
  // Each ranks below the next.
  const char* chain[] = {"0.0.9",      "0.0.10",       "0.0.20",        "0.0.21",
                         "0.1.0",      "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta",
                         "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
                         "1.0.0",      "2.0.0"};
  // Only neighbours are compared; checking both < and > keeps the two operators in agreement.
  for (std::size_t i = 0; i + 1 < std::size(chain); ++i) {
    const auto lower = *parse_version(chain[i]);
    const auto higher = *parse_version(chain[i + 1]);
    EXPECT_LT(lower, higher) << chain[i] << " < " << chain[i + 1];
    EXPECT_GT(higher, lower) << chain[i + 1] << " > " << chain[i];
  }
  // Build metadata after + plays no part in equality.
  EXPECT_EQ(*parse_version("1.0.0+a"), *parse_version("1.0.0+b"));
}

}  // namespace
}  // namespace keltrin::shell::updater
