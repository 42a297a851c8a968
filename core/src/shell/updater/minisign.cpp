/*
 * Reads minisign public-key and signature files and checks packages against them. Text is split
 * into lines, trimmed and decoded by decode_base64, which every parser uses; the decoded bytes are
 * checked for length and algorithm tag and copied into fixed arrays at their offsets. verify needs
 * both checks to pass: the signature over the data or its hash, and the global signature over the
 * signature bytes and trusted comment.
 */
#include "shell/updater/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <fmt/format.h>

namespace keltrin::shell::updater {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

bool sodium_ready() {
  // sodium_init is safe to call from several threads and more than once.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::string failed(std::string_view why) {
  return fmt::format("{}: {}", kVerificationFailed, why);
}

// Splits on line feeds and strips one trailing carriage return, so CRLF files read the same; a
// final line feed adds no empty line, but a blank line inside the text is kept.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  if (!sodium_ready()) return Err("the cryptography library could not start");
  // libsodium (1.0.18, as Debian ships it) reads every byte from 0x80 up as a Base64 digit, so a text
  // with such bytes would decode as if they were "/": they are refused before it sees them.
  if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    return Err("not Base64 text");
  // Room for the largest result: each four digits give at most three bytes, plus three for a
  // partial last group; "AAAA" reserves 6 bytes and decodes to 3.
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // end must also reach the text's end, so text followed by anything the decoder stops at is
  // refused rather than decoded in part.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return Err("not Base64 text");
  bytes.resize(length);
  return bytes;
}

Result<PublicKey> parse_public_key(std::string_view text) {
  auto lines = lines_of(text);
  // Blank lines go first, then only a leading untrusted comment, so a bare key line and a whole
  // file both leave exactly one line.
  std::erase_if(lines, [](std::string_view line) { return trim(line).empty(); });
  if (!lines.empty() && lines.front().starts_with(kUntrusted)) lines.erase(lines.begin());
  if (lines.size() != 1) return Err("a minisign public key is one comment line and one key line");
  auto bytes = decode_base64(trim(lines.front()));
  // 2 + 8 + 32 = 42 bytes: the tag, then the key id at offset 2 and the key at offset 10.
  if (!bytes || bytes->size() != 42 || bytes->compare(0, 2, "Ed") != 0)
    return Err("the key line is not a minisign Ed25519 public key");
  PublicKey key;
  std::memcpy(key.key_id.data(), bytes->data() + 2, key.key_id.size());
  std::memcpy(key.key.data(), bytes->data() + 10, key.key.size());
  return key;
}

Result<PublicKey> decode_public_key(std::string_view base64_of_file) {
  auto file = decode_base64(base64_of_file);
  if (!file) return Err("the public key is not Base64 text");
  return parse_public_key(*file);
}

Result<Signature> parse_signature(std::string_view text) {
  const auto lines = lines_of(text);
  // Only the first four lines are read; the first and third must carry their comment prefixes.
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return Err(failed("the signature is not a minisign signature file"));
  Signature signature;
  auto line = decode_base64(trim(lines[1]));
  // 74 = 2 + 8 + 64: tag, key id, signature.
  if (!line || line->size() != 74) return Err(failed("the signature line is malformed"));
  if (line->compare(0, 2, "ED") == 0) {
    signature.prehashed = true;
  } else if (line->compare(0, 2, "Ed") != 0) {
    return Err(failed("the signature uses an unknown algorithm"));
  }
  std::memcpy(signature.key_id.data(), line->data() + 2, signature.key_id.size());
  std::memcpy(signature.signature.data(), line->data() + 10, signature.signature.size());
  // The comment's text is kept untrimmed, since the global signature covers exactly those bytes.
  signature.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  auto global = decode_base64(trim(lines[3]));
  if (!global || global->size() != 64) return Err(failed("the global signature is malformed"));
  std::memcpy(signature.global_signature.data(), global->data(), signature.global_signature.size());
  return signature;
}

Result<Signature> decode_signature(std::string_view base64_of_file) {
  auto file = decode_base64(base64_of_file);
  if (!file) return Err(failed("the signature is not Base64 text"));
  return parse_signature(*file);
}

Result<void> verify(const PublicKey& key, const Signature& signature, std::span<const std::uint8_t> data) {
  if (!sodium_ready()) return Err(failed("the cryptography library could not start"));
  // Comparing key ids first gives a clear text for a package signed with another key instead of a
  // bare signature mismatch.
  if (signature.key_id != key.key_id) return Err(failed("the package was signed with another key"));
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  std::span<const std::uint8_t> message = data;
  if (signature.prehashed) {
    // For "ED" the signed message is the 64-byte BLAKE2b hash of the data, not the data itself.
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    message = digest;
  }
  if (crypto_sign_verify_detached(signature.signature.data(), message.data(), message.size(),
                                  key.key.data()) != 0)
    return Err(failed("the package does not match its signature"));
  // The global signature covers the 64 signature bytes followed by the trusted comment's text, so
  // both are joined into one message.
  std::vector<std::uint8_t> signed_comment(signature.signature.begin(), signature.signature.end());
  signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(),
                        signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), signed_comment.data(),
                                  signed_comment.size(), key.key.data()) != 0)
    return Err(failed("the trusted comment does not match its signature"));
  return {};
}

}  // namespace keltrin::shell::updater
