// Protection of small blobs that the product stores on this machine: the data-protection API in machine
// scope, so that any process of the machine reads them back and no other machine can. Decryption also
// accepts blobs protected with entropy taken from the machine fingerprint.
//
// Thread safety: a LocalEncryption is immutable once built; Encrypt and Decrypt may run on several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace plx::framework::local_encryption {

// A protected or unprotected blob, allocated by the system: release `data` with LocalFree.
struct LocalBlob {
  void* data = nullptr;
  std::size_t size = 0;
};

class ILocalEncryption {
 public:
  virtual ~ILocalEncryption() = default;
  // Throws plx::exceptions::error "Failed to encrypt data" with the last error when protection fails.
  virtual LocalBlob Encrypt(const void* data, std::size_t size) const = 0;
  // Throws plx::exceptions::error "Failed to decrypt data" with the last error of the final attempt.
  virtual LocalBlob Decrypt(const void* blob, std::size_t size) const = 0;
};

class LocalEncryption final : public ILocalEncryption {
 public:
  // Fills the machine key from a source of 32 bytes; when the source throws, the key stays all zero.
  using KeySource = std::function<void(std::uint8_t (&key)[32])>;

  // The machine key is the 32-byte form of the machine fingerprint (variant 1).
  LocalEncryption();
  explicit LocalEncryption(const KeySource& source);

  LocalBlob Encrypt(const void* data, std::size_t size) const override;
  LocalBlob Decrypt(const void* blob, std::size_t size) const override;

 private:
  std::uint8_t machine_key_[32] = {};
};

// The entropy of every blob that Encrypt makes; the same in every build that reads another's blobs.
inline constexpr std::uint8_t kFixedEntropy[16] = {0x3b, 0x9e, 0x14, 0xc8, 0xd2, 0x7f, 0x05, 0xa6,
                                                   0xe1, 0xb3, 0x9d, 0x48, 0xc6, 0x20, 0x7f, 0x5a};

}  // namespace plx::framework::local_encryption
