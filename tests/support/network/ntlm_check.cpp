// The proxy side of an NTLM handshake (see ntlm_check.h).
#include "tests/support/network/ntlm_check.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/provider.h>

#include <cctype>
#include <cstdint>
#include <cstring>

namespace plx::testing::net::ntlm {

namespace {

constexpr char k_signature[] = "NTLMSSP";  // with its NUL: 8 bytes
constexpr std::uint32_t k_unicode = 0x00000001, k_request_target = 0x00000004, k_ntlm = 0x00000200,
                        k_always_sign = 0x00008000, k_extended_security = 0x00080000, k_target_info = 0x00800000;

// Reads little-endian, from the highest byte down: 30 00 in hex gives 48. The caller makes sure
// that the bytes lie inside the message.
std::uint32_t le(const std::string& m, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(m[at + static_cast<std::size_t>(i)]);
  return v;
}

// The reverse of le: the value 48 in 4 bytes is appended as 30 00 00 00 in hex.
void put(std::string& m, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) m += static_cast<char>(v >> (8 * i) & 0xFF);
}

// Little-endian UTF-16 made by adding a zero byte to each character, which is correct for ASCII
// only.
std::string utf16(const std::string& ascii) {
  std::string out;
  for (const char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

// The bytes a security buffer (length, room, offset) at `at` names; false when they lie outside the message.
bool field(const std::string& m, std::size_t at, std::string* out) {
  const std::size_t length = le(m, at, 2);
  const std::size_t offset = le(m, at + 4, 4);
  // Testing the offset first keeps the subtraction from wrapping, and subtracting instead of
  // adding keeps a huge offset from overflowing the sum.
  if (offset > m.size() || length > m.size() - offset) return false;
  *out = m.substr(offset, length);
  return true;
}

std::string hmac_md5(const std::string& key, const std::string& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), out, &size);
  return std::string(reinterpret_cast<char*>(out), size);
}

// Gives 16 bytes, or an empty string when MD4 cannot be fetched, for example because the legacy
// provider is not installed.
std::string md4(const std::string& data) {
  // MD4 lives in the legacy provider: a library context of its own leaves the process's default one alone.
  static OSSL_LIB_CTX* const context = [] {
    // Made once, on the first call, and kept for the rest of the process.
    OSSL_LIB_CTX* made = OSSL_LIB_CTX_new();
    OSSL_PROVIDER_load(made, "legacy");
    OSSL_PROVIDER_load(made, "default");
    return made;
  }();
  EVP_MD* digest = EVP_MD_fetch(context, "MD4", nullptr);
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  const bool done = digest && EVP_Digest(data.data(), data.size(), out, &size, digest, nullptr) == 1;
  EVP_MD_free(digest);
  return done ? std::string(reinterpret_cast<char*>(out), size) : std::string();
}

}  // namespace

// The scheme is matched exactly, with its capitals and one space. Text that is no valid base64
// gives an empty message, which message_type reports as 0.
std::string message_of(const std::string& header_value) {
  if (header_value.rfind("NTLM ", 0) != 0) return {};
  const std::string text = header_value.substr(5);
  if (text.empty() || text.size() % 4 != 0) return {};
  std::string bytes(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return {};
  // EVP_DecodeBlock counts padding as decoded zero bytes. "TlQ=" returns 3 with one "=", so 2
  // bytes remain: "NT".
  const std::size_t padding = text.size() - text.find_last_not_of('=') - 1;
  bytes.resize(static_cast<std::size_t>(n) - padding);
  return bytes;
}

int message_type(const std::string& message) {
  // 12 bytes are the signature (8) and the type (4), the least that le may read here.
  if (message.size() < 12 || std::memcmp(message.data(), k_signature, 8) != 0) return 0;
  const std::uint32_t type = le(message, 8, 4);
  return type >= 1 && type <= 3 ? static_cast<int>(type) : 0;
}

std::string challenge_header(const challenge_bytes& challenge) {
  // Target information: the NetBIOS domain name, then the end of the list.
  std::string info;
  put(info, 2, 2);
  // The length is in bytes: five letters of two bytes each.
  put(info, 10, 2);
  info += utf16("DORAD");
  put(info, 0, 4);
  std::string m(k_signature, 8);
  put(m, 2, 4);
  put(m, 0, 2);  // no target name
  put(m, 0, 2);
  // The fixed part is 8 + 4 + 8 + 4 + 8 + 8 + 8 = 48 bytes, so the target information, appended
  // last, starts at offset 48. The same number appears below; adding or removing a field changes
  // both.
  put(m, 48, 4);
  put(m, k_unicode | k_request_target | k_ntlm | k_always_sign | k_extended_security | k_target_info, 4);
  m.append(reinterpret_cast<const char*>(challenge.data()), challenge.size());
  put(m, 0, 4);  // context
  put(m, 0, 4);
  // Length and room are the same, 4 + 10 + 4 = 18 bytes.
  put(m, static_cast<std::uint32_t>(info.size()), 2);
  put(m, static_cast<std::uint32_t>(info.size()), 2);
  put(m, 48, 4);
  m += info;
  // EVP_EncodeBlock also writes a closing NUL, hence the extra byte. The 66 bytes of the message
  // become 88 characters, and the resize drops the NUL.
  std::string text(4 * ((m.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                reinterpret_cast<const unsigned char*>(m.data()), static_cast<int>(m.size()));
  text.resize(static_cast<std::size_t>(n));
  return "NTLM " + text;
}

bool authenticates(const std::string& message, const challenge_bytes& challenge, const std::string& user,
                   const std::string& password) {
  // The size test covers the three security buffers read next, which end at byte 44.
  if (message_type(message) != 3 || message.size() < 64) return false;
  std::string nt, domain, name;
  if (!field(message, 20, &nt) || !field(message, 28, &domain) || !field(message, 36, &name)) return false;
  // The name must match in its exact case; upper case is used only for the hash. The response
  // needs more than 16 bytes because its first 16 are the proof and the rest is the client's data
  // that the proof covers.
  if (name != utf16(user) || !domain.empty() || nt.size() <= 16) return false;
  std::string upper = user;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string nt_hash = md4(utf16(password));
  // Without MD4 the check fails instead of going on with an empty key.
  if (nt_hash.empty()) return false;
  const std::string v2_hash = hmac_md5(nt_hash, utf16(upper) + domain);
  const std::string server(reinterpret_cast<const char*>(challenge.data()), challenge.size());
  // The proof is an HMAC over the server challenge followed by the client's data, so an answer
  // made for another challenge does not match.
  return hmac_md5(v2_hash, server + nt.substr(16)) == nt.substr(0, 16);
}

}  // namespace plx::testing::net::ntlm
