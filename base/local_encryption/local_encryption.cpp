#include "base/local_encryption/local_encryption.h"

#include <cstring>

#include "framework/exceptions/exceptions.h"
#include "platform/windows.h"
#include "system/hardware/midex.h"

namespace plx::framework::local_encryption {

namespace {

constexpr DWORD kFlags = CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN;

// The data protection API takes 32-bit sizes; larger buffers fail as invalid parameters would.
bool fits(std::size_t size) { return size <= 0xFFFFFFFFu; }

void fingerprint_key(std::uint8_t (&key)[32]) { utils::ComputeMidex(1, nullptr, key, nullptr); }

// One unprotect attempt; the error carries the attempt's last error.
LocalBlob unprotect(const void* blob, std::size_t size, const std::uint8_t* entropy, std::size_t entropy_size) {
  DATA_BLOB in{static_cast<DWORD>(size), static_cast<BYTE*>(const_cast<void*>(blob))};
  DATA_BLOB extra{static_cast<DWORD>(entropy_size), const_cast<BYTE*>(entropy)};
  DATA_BLOB out{};
  if (!fits(size)) {
    SetLastError(ERROR_INVALID_PARAMETER);
  } else if (CryptUnprotectData(&in, nullptr, &extra, nullptr, nullptr, kFlags, &out)) {
    return {out.pbData, out.cbData};
  }
  throw exceptions::error(static_cast<int>(GetLastError()), "Failed to decrypt data");
}

}  // namespace

LocalEncryption::LocalEncryption() : LocalEncryption(KeySource(fingerprint_key)) {}

LocalEncryption::LocalEncryption(const KeySource& source) {
  std::memset(machine_key_, 0, sizeof(machine_key_));
  try {
    if (source) source(machine_key_);
  } catch (...) {
    // A machine without a fingerprint still encrypts; only the fingerprint-keyed blobs of step 2 and 3 of
    // Decrypt then use zero entropy.
    std::memset(machine_key_, 0, sizeof(machine_key_));
  }
}

LocalBlob LocalEncryption::Encrypt(const void* data, std::size_t size) const {
  DATA_BLOB in{static_cast<DWORD>(size), static_cast<BYTE*>(const_cast<void*>(data))};
  DATA_BLOB entropy{sizeof(kFixedEntropy), const_cast<BYTE*>(kFixedEntropy)};
  DATA_BLOB out{};
  if (!fits(size)) {
    SetLastError(ERROR_INVALID_PARAMETER);
  } else if (CryptProtectData(&in, nullptr, &entropy, nullptr, nullptr, kFlags, &out)) {
    return {out.pbData, out.cbData};
  }
  throw exceptions::error(static_cast<int>(GetLastError()), "Failed to encrypt data");
}

LocalBlob LocalEncryption::Decrypt(const void* blob, std::size_t size) const {
  try {
    return unprotect(blob, size, kFixedEntropy, sizeof(kFixedEntropy));
  } catch (const exceptions::detail::base&) {
  }
  try {
    return unprotect(blob, size, machine_key_, 16);
  } catch (const exceptions::detail::base&) {
  }
  return unprotect(blob, size, machine_key_, 32);
}

}  // namespace plx::framework::local_encryption
