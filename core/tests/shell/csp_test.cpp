/*
 * Tests how a content-security policy gets a fresh nonce for every served page. A nonce, plus
 * optional hashes, is added to the policy's script and style sources and rendered as header text,
 * and the same nonce replaces a placeholder in the page's script start tags. The PageServing
 * fixture assembles a small AppContext by hand to check that each HTML response's body and policy
 * share one nonce that differs between requests. The last test repeats this check against the real
 * embedded page.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "shell/app_context.h"
#include "shell/assets.h"
#include "shell/csp.h"

namespace keltrin::shell {
namespace {

// A small policy to test against: script-src and style-src should receive the nonce, while
// default-src and img-src must come out unchanged.
const std::vector<CspDirective> kPolicy = {
    {"default-src", {"'self'"}},
    {"script-src", {"'self'", "'unsafe-inline'"}},
    {"style-src", {"'self'"}},
    {"img-src", {"'self'", "https:"}},
};

TEST(Csp, NonceGoesIntoScriptAndStyleSourcesOnlyAndHashesIntoScripts) {
  const std::vector<std::string> hashes = {"sha256-abc="};
  EXPECT_EQ(policy_text(with_nonce(kPolicy, "n1")),
            "default-src 'self'; script-src 'self' 'unsafe-inline' 'nonce-n1'; style-src 'self' 'nonce-n1'; "
            "img-src 'self' https:");
  // Hashes are appended after the nonce and only to script-src; style-src still gets just the
  // nonce.
  EXPECT_EQ(policy_text(with_nonce(kPolicy, "n2", hashes)),
            "default-src 'self'; script-src 'self' 'unsafe-inline' 'nonce-n2' 'sha256-abc='; "
            "style-src 'self' 'nonce-n2'; img-src 'self' https:");
}

TEST(Csp, NoncesAreFreshAnd128BitHex) {
  std::set<std::string> seen;
  // 32 lowercase hex digits encode 16 bytes, which is 128 bits.
  const std::regex hex("[0-9a-f]{32}");
  // Two hundred draws without a repeat is only a smoke check for freshness.
  for (int i = 0; i < 200; ++i) {
    const auto nonce = make_nonce();
    EXPECT_TRUE(std::regex_match(nonce, hex)) << nonce;
    EXPECT_TRUE(seen.insert(nonce).second) << "repeated nonce " << nonce;
  }
}

TEST(Csp, NonceIsWrittenIntoPlaceholderScriptElementsOnly) {
  const std::string p(kNoncePlaceholder);
  // The tag name is matched without regard to case and with either quote style, but a longer name
  // such as scripts does not count. A start tag cut off right after the placeholder still has it
  // replaced. Text that merely contains `<`, or an unfinished `<script`, passes through unchanged.
  const struct {
    std::string html, expected;
  } cases[] = {
      {"<p>no scripts</p>", "<p>no scripts</p>"},
      {"<script nonce=\"" + p + "\" src=a.js></script>", "<script nonce=\"N\" src=a.js></script>"},
      {"<SCRIPT nonce=\"" + p + "\"></SCRIPT><script nonce='" + p + "'>",
       "<SCRIPT nonce=\"N\"></SCRIPT><script nonce='N'>"},
      // Outside a script start tag the placeholder is text of the page and stays.
      {"<p>" + p + "</p><scripts nonce=\"" + p + "\">", "<p>" + p + "</p><scripts nonce=\"" + p + "\">"},
      {"<script src=a.js>" + p + "</script>", "<script src=a.js>" + p + "</script>"},
      {"<script nonce=\"" + p, "<script nonce=\"N"},
      {"a < b <script", "a < b <script"},
  };
  for (const auto& c : cases) EXPECT_EQ(inject_nonce(c.html, "N"), c.expected) << c.html;
}

// Pulls the 32-digit nonce out of a policy header. If there is none it records a failure and
// returns an empty string, and the size check avoids reading a group that did not match.
std::string nonce_of(const std::string& csp) {
  std::smatch match;
  EXPECT_TRUE(std::regex_search(csp, match, std::regex("'nonce-([0-9a-f]{32})'"))) << csp;
  return match.size() > 1 ? match[1].str() : "";
}

class PageServing : public ::testing::Test {
 protected:
  // Static, so the pointers stored in files keep pointing at live bytes for every fixture
  // instance.
  static inline const std::string kIndex =
      "<html><script nonce=\"" + std::string(kNoncePlaceholder) + "\" src=\"ping.js\"></script></html>";
  static inline const std::string kScript = "console.log(1)";
  std::vector<EmbeddedFile> files = {
      {"index.html", {reinterpret_cast<const std::uint8_t*>(kIndex.data()), kIndex.size()}},
      {"assets/ping.js", {reinterpret_cast<const std::uint8_t*>(kScript.data()), kScript.size()}},
  };
  // Members are initialized in declaration order, and this lambda reads files through this. files
  // must therefore stay declared above context, or it would be read before it is built.
  AppContext context = [this] {
    AppContext built;
    built.config.window.page = "index.html";
    built.config.csp = kPolicy;
    built.page_files = files;
    return built;
  }();
};

TEST_F(PageServing, EveryPageGetsItsOwnNonceInPolicyAndScriptElements) {
  // The bare root serves the configured window page, and the query and fragment are dropped before
  // lookup, so both requests serve index.html.
  const auto first = serve_page_file(context, "/");
  const auto second = serve_page_file(context, "/index.html?x=1#top");
  for (const auto* response : {&first, &second}) {
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->content_type, "text/html; charset=utf-8");
    const auto nonce = nonce_of(response->csp);
    EXPECT_EQ(response->body, "<html><script nonce=\"" + nonce + "\" src=\"ping.js\"></script></html>");
    // The body's nonce must be the very one the policy header names, inserted into the fixture's
    // policy by with_nonce.
    EXPECT_EQ(response->csp, policy_text(with_nonce(kPolicy, nonce)));
  }
  // Two requests for the same page never share a nonce.
  EXPECT_NE(nonce_of(first.csp), nonce_of(second.csp));
}

TEST_F(PageServing, OtherFilesAsTheyAreAndUnknownOnesNotFound) {
  const auto script = serve_page_file(context, "/assets/ping.js");
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.content_type, "text/javascript; charset=utf-8");
  EXPECT_EQ(script.body, kScript);

  // A missing file, a path climbing out with `..` and a directory path all get 404. Even these
  // responses carry a policy with a nonce.
  for (const char* path : {"/missing.js", "/../index.html", "/assets/"}) {
    const auto missing = serve_page_file(context, path);
    EXPECT_EQ(missing.status, 404) << path;
    EXPECT_NE(missing.csp.find("'nonce-"), std::string::npos);
  }
}

TEST(ContentType, ByExtension) {
  const struct {
    const char *path, *type;
  } cases[] = {{"a.css", "text/css; charset=utf-8"},
               {"s/click.mp3", "audio/mpeg"},
               {"icon.svg", "image/svg+xml"},
               {"x.woff2", "font/woff2"},
               {"v1.0/README", "application/octet-stream"}};
  // An unknown extension, or a dot only in a directory name as in v1.0/README, falls back to
  // application/octet-stream.
  for (const auto& c : cases) EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
}

TEST(EmbeddedPage, CarriesTheNoncePlaceholder) {
  auto context = create_app_context(embedded::page_files());
  ASSERT_TRUE(context) << context.error();
  const auto page = serve_page_file(*context, "/");
  ASSERT_EQ(page.status, 200);
  // The embedded index.html must hold the placeholder in a script tag. Once served, no placeholder
  // remains and the policy's nonce appears as a nonce attribute.
  EXPECT_EQ(page.body.find(kNoncePlaceholder), std::string::npos);
  EXPECT_NE(page.body.find("nonce=\"" + nonce_of(page.csp) + "\""), std::string::npos);
}

}  // namespace
}  // namespace keltrin::shell
