/*
 * Makes test keys and signed files with libsodium. A SigningKey holds an Ed25519 key pair and an
 * id whose bytes all equal one value; public_key_file and signature_file write them as text with
 * base64 lines, and the _base64 methods wrap a whole file once more.
 */
#include "support/signing.h"

#include <sodium.h>

#include <cstdlib>

namespace keltrin::test {

std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  // The encoded length counts a terminating zero, which the string must not keep.
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

SigningKey::SigningKey(std::uint8_t key_id) {
  // Every later libsodium call depends on initialisation, so a failure stops the process.
  if (sodium_init() < 0) std::abort();
  // Every byte of the id takes the same value, so SigningKey(3) has an id made of threes.
  key_id_.fill(key_id);
  crypto_sign_keypair(public_key_.data(), secret_key_.data());
}

std::string SigningKey::public_key_file() const {
  std::string line = "Ed";
  line.append(reinterpret_cast<const char*>(key_id_.data()), key_id_.size());
  line.append(reinterpret_cast<const char*>(public_key_.data()), public_key_.size());
  return "untrusted comment: minisign public key\n" + base64(line) + "\n";
}

std::string SigningKey::public_key_base64() const {
  // The whole text file is encoded, comment line included, not the key bytes alone.
  return base64(public_key_file());
}

std::string SigningKey::signature_file(std::string_view data, std::string_view trusted_comment,
                                       bool legacy) const {
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  std::string_view message = data;
  // Unless legacy, the signature covers a crypto_generichash digest of the data rather than the
  // data, and the line's tag differs to match.
  if (!legacy) {
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(data.data()),
                       data.size(), nullptr, 0);
    message = std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size());
  }
  std::array<unsigned char, 64> signature{};
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), secret_key_.data());
  std::string line = legacy ? "Ed" : "ED";
  line.append(reinterpret_cast<const char*>(key_id_.data()), key_id_.size());
  line.append(reinterpret_cast<const char*>(signature.data()), signature.size());

  // The second signature covers the first followed by the trusted comment, so changing either one
  // breaks it.
  std::string signed_comment(reinterpret_cast<const char*>(signature.data()), signature.size());
  signed_comment += trusted_comment;
  std::array<unsigned char, 64> global{};
  crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(signed_comment.data()),
                       signed_comment.size(), secret_key_.data());
  return "untrusted comment: signature from minisign secret key\n" + base64(line) +
         "\ntrusted comment: " + std::string(trusted_comment) + "\n" +
         base64(std::string_view(reinterpret_cast<const char*>(global.data()), global.size())) + "\n";
}

std::string SigningKey::signature_base64(std::string_view data) const {
  return base64(signature_file(data));
}

}  // namespace keltrin::test
