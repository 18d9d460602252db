// The SHA-256 of some bytes as 64 lower-case hexadecimal digits, as install scripts and manifests name files.
//
// Threading: any thread.
#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plx::testing {

inline std::string Sha256Hex(const void* data, std::size_t size) {
  unsigned char digest[32];
  unsigned length = 0;
  EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr);
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < length; ++i) out += {digits[digest[i] >> 4], digits[digest[i] & 15]};
  return out;
}
inline std::string Sha256Hex(const std::string& text) { return Sha256Hex(text.data(), text.size()); }
inline std::string Sha256Hex(const std::vector<std::uint8_t>& bytes) { return Sha256Hex(bytes.data(), bytes.size()); }

}  // namespace plx::testing
