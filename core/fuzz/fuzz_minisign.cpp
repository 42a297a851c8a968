// The minisign readers: any text is refused, a signature's refusal saying that the verification
// failed, or read into a key or a signature that, written out again as a file, reads back the same.
// The Base64 of a file reads as the file does, and Base64 reads to its bytes from their one padded
// form only. A signature read from the text is checked against the text itself: under another key
// id it always fails, and every failure says that the verification failed.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "shell/updater/minisign.h"

namespace {

using namespace keltrin;
using namespace keltrin::shell::updater;

std::string_view bytes_of(const auto& array) {
  return {reinterpret_cast<const char*>(array.data()), array.size()};
}

bool says_unverified(const std::string& error) {
  return error.starts_with(kVerificationFailed);
}

bool same_key(const Result<PublicKey>& a, const Result<PublicKey>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->key_id == b->key_id && a->key == b->key);
}

bool same_signature(const Result<Signature>& a, const Result<Signature>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->prehashed == b->prehashed && a->key_id == b->key_id && a->signature == b->signature &&
                a->trusted_comment == b->trusted_comment && a->global_signature == b->global_signature);
}

std::string key_file(const PublicKey& key) {
  return "untrusted comment: minisign public key\n" +
         fuzz::base64("Ed" + std::string(bytes_of(key.key_id)) + std::string(bytes_of(key.key))) + "\n";
}

std::string signature_file(const Signature& s) {
  const std::string line = std::string(s.prehashed ? "ED" : "Ed") + std::string(bytes_of(s.key_id)) +
                           std::string(bytes_of(s.signature));
  return "untrusted comment: signature from minisign secret key\n" + fuzz::base64(line) +
         "\ntrusted comment: " + s.trusted_comment + "\n" + fuzz::base64(bytes_of(s.global_signature)) + "\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string encoded = fuzz::base64(text);

  auto bytes = decode_base64(encoded);
  fuzz::require(bytes.has_value() && *bytes == text, "Base64 reads back to its bytes", text);
  // Padded standard Base64 writes each byte string one way only; any other text is refused.
  if (auto decoded = decode_base64(text)) {
    fuzz::require(fuzz::base64(*decoded) == text, "only the one Base64 form of its bytes is read", text);
  }

  auto key = parse_public_key(text);
  fuzz::require(same_key(decode_public_key(encoded), key), "a key file's Base64 reads as the file", text);
  if (key) {
    fuzz::require(same_key(parse_public_key(key_file(*key)), key), "a key written out reads back", text);
  }
  (void)decode_public_key(text);

  auto signature = parse_signature(text);
  if (!signature) {
    fuzz::require(says_unverified(signature.error()), "a refused signature is unverified", text);
  }
  fuzz::require(same_signature(decode_signature(encoded), signature),
                "a signature file's Base64 reads as the file", text);
  if (auto decoded = decode_signature(text); !decoded) {
    fuzz::require(says_unverified(decoded.error()), "a refused signature's Base64 is unverified", text);
  }
  if (!signature) return 0;
  fuzz::require(same_signature(parse_signature(signature_file(*signature)), signature),
                "a signature written out reads back", text);

  // Arbitrary key bytes under the signature's own key id reach the Ed25519 checks.
  PublicKey signer;
  signer.key_id = signature->key_id;
  for (std::size_t i = 0; i < signer.key.size(); ++i) signer.key[i] = signature->global_signature[i];
  const std::span<const std::uint8_t> package(data, size);
  if (auto checked = verify(signer, *signature, package); !checked) {
    fuzz::require(says_unverified(checked.error()), "a failed check says the verification failed", text);
  }
  PublicKey stranger = signer;
  stranger.key_id[0] ^= 0x01;
  auto refused = verify(stranger, *signature, package);
  fuzz::require(!refused && says_unverified(refused.error()), "a signature of another key id never verifies",
                text);
  return 0;
}
