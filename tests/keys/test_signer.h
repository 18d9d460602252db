// Signing with the project's test keys: the private halves under tests/keys (key-NN.pem, PKCS#8 PEM) of the
// public keys built into the verification key table. The signatures are what the verifier expects: r || s,
// big-endian, each as long as q for DSA and 32 bytes for ECDSA. DSA uses the whole digest reduced modulo q
// (never truncated); ECDSA the digest shifted right by the bits it has beyond 256.
//
// Test tooling only. Each call reads its key file; calls are independent and may run on several threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace plx::testing {

// The folder of the test keys (the source tree's tests/keys).
std::filesystem::path test_keys_folder();

// Signs the digest with key number 1 to 28. Throws std::invalid_argument for another number and
// std::runtime_error when the key cannot be read or used.
std::vector<std::uint8_t> sign_digest(int key_number, std::span<const std::uint8_t> digest);

// The same with a key from a PEM file of one's own (DSA or P-256).
std::vector<std::uint8_t> sign_digest_with(const std::filesystem::path& private_key_pem,
                                           std::span<const std::uint8_t> digest);

// A test key held by OpenSSL, for comparisons with OpenSSL's own signing and verification. OpenSSL's DSA
// truncates a digest longer than q to q's length, so it agrees with the verifier only where the digest fits.
class reference_key {
 public:
  explicit reference_key(int key_number);
  ~reference_key();
  reference_key(const reference_key&) = delete;
  reference_key& operator=(const reference_key&) = delete;

  bool is_dsa() const;
  // A DSA domain parameter or the public value ("p", "q", "g", "pub"), big-endian in `length` bytes.
  std::vector<std::uint8_t> component(const char* name, std::size_t length) const;
  // The EC public point, uncompressed (04 || X || Y).
  std::vector<std::uint8_t> public_point() const;
  // OpenSSL's signature of the digest, as r || s (halves as long as q, or 32 bytes).
  std::vector<std::uint8_t> sign(std::span<const std::uint8_t> digest) const;
  // r || s to the DER form OpenSSL verifies, and OpenSSL's verification of it.
  std::vector<std::uint8_t> to_der(std::span<const std::uint8_t> signature) const;
  bool verify_der(std::span<const std::uint8_t> digest, std::span<const std::uint8_t> der) const;

 private:
  struct state;
  state* state_;
};

}  // namespace plx::testing
