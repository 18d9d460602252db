// Signature verification with the built-in public keys: DSA over 1024-bit and 2048-bit groups and ECDSA over
// P-256, on digests computed by the caller. It only verifies: nothing here signs or makes keys.
//
// The key table is built into the library from a key file at build time; its records point into static data.
// Every function is reentrant and may run on any number of threads at once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plx::root {

// A built-in public key. DSA keys set all four values; an ECDSA key sets only q, the encoded public point
// (0x04 || X || Y, 65 bytes). The presence of y selects DSA.
struct verification_key_record {
  const std::uint8_t* p;
  const std::uint8_t* q;
  const std::uint8_t* g;
  const std::uint8_t* y;
  std::uint32_t p_length;
  std::uint32_t q_length;
  std::uint32_t g_length;
  std::uint32_t y_length;
};

// Key numbers 1 to 28; any other number gives key 1. False only when record is null.
bool get_verification_key(int key_number, verification_key_record* record);

// True when the signature (r || s, each half of it for DSA; 32 bytes each for ECDSA) verifies the digest
// with key number `key_number`. An ECDSA signature shorter than 64 bytes fails.
bool verify_with_key(const std::uint8_t* digest, std::size_t digest_length, const std::uint8_t* signature,
                     std::size_t signature_length, int key_number);

// 1 when valid; any other value is a failure. The whole digest is the integer H (reduced modulo q, never
// truncated). r is the first signature_length / 2 bytes, s the rest.
int dsa_verify(const std::uint8_t* digest, std::size_t digest_length, const std::uint8_t* signature,
               std::size_t signature_length, const verification_key_record& key);

// Results of ecdsa_p256_verify.
enum : int {
  kEcdsaValid = 1,
  kEcdsaInvalid = 0,
  kEcdsaBadKey = -1,  // too short, or a point that is not on the curve
  kEcdsaRTooLarge = -2,
  kEcdsaRZero = -3,
  kEcdsaSTooLarge = -4,
  kEcdsaSZero = -5,
};
// Verifies a 64-byte signature (r, s: 32 bytes each, big-endian) of the digest with a public point given
// compressed (02/03 || X), uncompressed (04 || X || Y) or raw (X || Y without prefix).
int ecdsa_p256_verify(const std::uint8_t* public_key, std::size_t key_length, const std::uint8_t* digest,
                      std::size_t digest_length, const std::uint8_t* signature);

}  // namespace plx::root
