// Minisign key pairs and signatures made at test time with libsodium, in the file formats the
// minisign tool writes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace keltrin::test {

class SigningKey {
 public:
  // A fresh key pair; `key_id` fills the key id bytes.
  explicit SigningKey(std::uint8_t key_id = 0x42);

  // The public-key file's text, and its Base64 as the updater's configuration holds it.
  std::string public_key_file() const;
  std::string public_key_base64() const;

  // A signature file for `data`: prehashed ("ED") unless legacy ("Ed").
  std::string signature_file(std::string_view data,
                             std::string_view trusted_comment = "timestamp:1\tfile:pkg",
                             bool legacy = false) const;
  std::string signature_base64(std::string_view data) const;

 private:
  std::array<std::uint8_t, 8> key_id_{};
  std::array<std::uint8_t, 32> public_key_{};
  std::array<std::uint8_t, 64> secret_key_{};
};

std::string base64(std::string_view bytes);

}  // namespace keltrin::test
