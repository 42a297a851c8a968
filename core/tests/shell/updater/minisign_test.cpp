/*
 * Tests minisign support: parsing public-key and signature files, decoding a bare base64 key,
 * strict base64, and verify over raw bytes. `check` chains parse_public_key, parse_signature and
 * verify, and stops at the first error. with_line and line_of read or replace one line of a
 * signature file, so each refused case can alter a single part. test::SigningKey writes the key
 * and signature files. On non-Windows builds a last test runs the installed minisign tool and
 * checks that its files verify and that changed data fails.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "shell/updater/minisign.h"
#include "support/signing.h"
#include "support/temp_dir.h"

namespace keltrin::shell::updater {
namespace {

// Views the string's bytes without copying. The span is valid only while the text it views lives,
// which here lasts through the verify call in check.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Result<void> check(std::string_view key_file, std::string_view signature_file, std::string_view data) {
  // KELTRIN_TRY_ASSIGN returns the parse error at once, so a malformed file never reaches verify.
  // The refused cases still expect even these errors to start with kVerificationFailed.
  KELTRIN_TRY_ASSIGN(const PublicKey key, parse_public_key(key_file));
  KELTRIN_TRY_ASSIGN(const Signature signature, parse_signature(signature_file));
  return verify(key, signature, bytes_of(data));
}

// Replaces one line (0-based) of a file's text.
std::string with_line(std::string text, std::size_t index, std::string_view line) {
  // Finds the start of line `index` by skipping that many newlines. For "a\nb\nc\n" with index 2,
  // start goes 0, then 2, then 4, and "c" is replaced. The line's own newline is kept.
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
  return text.replace(start, text.find('\n', start) - start, line);
}

// Same walk as with_line. It returns the line's text without its newline.
std::string line_of(const std::string& text, std::size_t index) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
  return text.substr(start, text.find('\n', start) - start);
}

TEST(Minisign, AcceptsBothAlgorithmsAndRefusesEveryTampering) {
  const test::SigningKey key(0x11);
  // Built with the same argument as `key`. The refused case below expects its key file to fail
  // against `key`'s signature.
  const test::SigningKey other_key_same_id(0x11);
  const test::SigningKey other_id(0x22);
  const std::string data = "the package bytes";
  // Two signatures over the same data. The third argument `true` produces the form the test calls
  // legacy, with trusted comment "timestamp:1". Both must verify with `key`.
  const auto prehashed = key.signature_file(data);
  const auto legacy = key.signature_file(data, "timestamp:1", true);

  EXPECT_TRUE(check(key.public_key_file(), prehashed, data));
  EXPECT_TRUE(check(key.public_key_file(), legacy, data));

  const auto other_comment = key.signature_file(data, "timestamp:2");
  const struct {
    const char* what;
    std::string key_file;
    std::string signature;
    std::string data;
  } refused[] = {
      {"changed data", key.public_key_file(), prehashed, "the package bytez"},
      {"changed data, legacy", key.public_key_file(), legacy, "the package byte"},
      {"another key with the same id", other_key_same_id.public_key_file(), prehashed, data},
      {"another key id", other_id.public_key_file(), prehashed, data},
      {"changed trusted comment", key.public_key_file(),
       with_line(prehashed, 2, "trusted comment: timestamp:9"), data},
      {"global signature of another comment", key.public_key_file(),
       with_line(prehashed, 3, line_of(other_comment, 3)), data},
      {"not a signature file", key.public_key_file(), "hello\n", data},
      {"malformed signature line", key.public_key_file(), with_line(prehashed, 1, "RWQ="), data},
      {"unknown algorithm", key.public_key_file(),
       with_line(prehashed, 1, test::base64(std::string("Xx") + std::string(72, '\0'))), data},
  };
  // Every tampering is refused, and each error, from parsing or from verify, starts with
  // kVerificationFailed.
  for (const auto& c : refused) {
    const auto outcome = check(c.key_file, c.signature, c.data);
    ASSERT_FALSE(outcome) << c.what;
    EXPECT_TRUE(outcome.error().starts_with(kVerificationFailed)) << c.what << ": " << outcome.error();
  }
}

TEST(Minisign, ReadsTheConfiguredKeyFormAndRefusesBrokenKeys) {
  const test::SigningKey key;
  // decode_public_key takes only the base64 key text, without the comment line. The default
  // SigningKey's key id is expected to be eight 0x42 bytes.
  const auto decoded = decode_public_key(key.public_key_base64());
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->key_id, (KeyId{0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42}));
  for (const char* bad : {"", "not base64!", "dW50cnVzdGVkIGNvbW1lbnQ6IHgK" /* a comment line alone */})
    EXPECT_FALSE(decode_public_key(bad)) << bad;
  // A key line of the wrong length or algorithm.
  EXPECT_FALSE(parse_public_key("untrusted comment: k\n" + test::base64("Ed" + std::string(39, 'k')) + "\n"));
  EXPECT_FALSE(parse_public_key("untrusted comment: k\n" + test::base64("Xy" + std::string(40, 'k')) + "\n"));
}

// One form of base64 only: padding is required, the unused bits must be zero, and no white space,
// line end or non-ASCII byte may appear. An empty text decodes to empty bytes.
TEST(Minisign, ReadsBase64OnlyInItsOnePaddedForm) {
  const struct {
    std::string text;
    const char* bytes;  // null: refused
  } cases[] = {
      {"", ""},
      {"QQ==", "A"},
      {"QUI=", "AB"},
      {"QUJD", "ABC"},
      {"QQ", nullptr},       // padding left out
      {"QR==", nullptr},     // bits after the last byte set
      {"QU JD", nullptr},    // white space inside
      {"QUJD\n", nullptr},   // a line end after it
      {"Q\xd4==", nullptr},  // a byte above the ASCII range, which libsodium alone would take for "/"
      {"\xffUJD", nullptr},
  };
  for (const auto& c : cases) {
    const auto decoded = decode_base64(c.text);
    // A null `bytes` marks a text that must be refused. Any other case must decode to exactly that
    // string.
    if (c.bytes) {
      ASSERT_TRUE(decoded) << c.text;
      EXPECT_EQ(*decoded, c.bytes) << c.text;
    } else {
      EXPECT_FALSE(decoded) << c.text;
    }
  }
}

// The minisign tool's own files pass, and a changed byte fails, so both sides agree on the format.
// The tool is a Linux program; the windows build's tests cannot start it.
#ifndef _WIN32
TEST(Minisign, AgreesWithTheMinisignTool) {
  // Looks only at /usr/bin/minisign and skips the test when it is missing.
  if (!std::filesystem::exists("/usr/bin/minisign")) GTEST_SKIP() << "the minisign tool is not installed";
  const testing::TempDir temp;
  const auto& dir = temp.path();
  const auto path = [&](const char* name) { return (dir / name).string(); };
  std::ofstream(path("pkg"), std::ios::binary) << "package made for the tool";
  // -G makes a key pair without a password (-W), overwriting any old one (-f). -S then signs pkg
  // with trusted comment "made by the tool". `&&` makes the exit status 0 only if both steps
  // succeed.
  const std::string commands = "minisign -G -W -f -p " + path("key.pub") + " -s " + path("key.sec") +
                               " >/dev/null 2>&1 && minisign -S -s " + path("key.sec") + " -m " +
                               path("pkg") + " -t 'made by the tool' >/dev/null 2>&1";
  ASSERT_EQ(std::system(commands.c_str()), 0);
  // Reads the whole file in binary mode so the signature's bytes and line ends reach the parser
  // unchanged.
  const auto read = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const auto key = read(path("key.pub"));
  const auto signature = read(path("pkg.minisig"));
  const auto parsed = parse_signature(signature);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->trusted_comment, "made by the tool");
  EXPECT_TRUE(check(key, signature, "package made for the tool"));
  // One changed byte of data fails the tool's signature.
  EXPECT_FALSE(check(key, signature, "package made for the toal"));
}
#endif

}  // namespace
}  // namespace keltrin::shell::updater
