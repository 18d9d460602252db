// Verification by key number: the key's kind picks DSA or ECDSA.
#include "base/signature/signature_verification.h"

namespace plx::root {

bool verify_with_key(const std::uint8_t* digest, std::size_t digest_length, const std::uint8_t* signature,
                     std::size_t signature_length, int key_number) {
  verification_key_record key{};
  if (signature == nullptr || !get_verification_key(key_number, &key)) return false;
  if (key.y != nullptr) return dsa_verify(digest, digest_length, signature, signature_length, key) == 1;
  // ECDSA reads r and s, 32 bytes each: a shorter signature cannot be one.
  if (signature_length < 64) return false;
  return ecdsa_p256_verify(key.q, key.q_length, digest, digest_length, signature) == kEcdsaValid;
}

}  // namespace plx::root
