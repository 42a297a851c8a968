// Minisign signatures (Ed25519, through libsodium): the public-key and signature file formats and
// the check of a package against them.
//
// Public-key file: an "untrusted comment: ..." line, then the Base64 of "Ed" | key id (8 bytes) |
// Ed25519 public key (32 bytes). Signature file: an untrusted comment line; the Base64 of the
// algorithm ("Ed": the file itself is signed; "ED": its BLAKE2b-512 hash is) | key id | signature
// (64 bytes); "trusted comment: <text>"; the Base64 of the global signature (64 bytes), which signs
// the signature followed by the trusted comment's text, so the comment cannot be altered either.
//
// Every failure of verify, and of reading a signature file, has a text that begins with
// kVerificationFailed: a package whose signature cannot even be read is just as unverified.
//
// Thread safety: free functions over values; may be called from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "util/result.h"

namespace keltrin::shell::updater {

inline constexpr std::string_view kVerificationFailed = "The signature verification failed";

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED"
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The key line's Base64, or a whole public-key file (the comment line is skipped).
Result<PublicKey> parse_public_key(std::string_view text);
// The configured form: the Base64 of a whole public-key file.
Result<PublicKey> decode_public_key(std::string_view base64_of_file);

// A signature file's text.
Result<Signature> parse_signature(std::string_view text);
// The Base64 of a signature file, as release descriptions carry it.
Result<Signature> decode_signature(std::string_view base64_of_file);

// Checks the signature of `data` and the global signature of the trusted comment.
Result<void> verify(const PublicKey& key, const Signature& signature, std::span<const std::uint8_t> data);

// Base64 (the standard alphabet, with padding) to bytes; fails on anything else.
Result<std::string> decode_base64(std::string_view text);

}  // namespace keltrin::shell::updater
