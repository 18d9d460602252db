#include "engine/operations/gui/settings_password.h"

#include <algorithm>

#include "base/crypto/md5.h"
#include "base/crypto/sha1.h"
#include "base/crypto/sha256.h"
#include "framework/strings/hex.h"
#include "platform/base/wide.h"
#include "platform/windows.h"

namespace plx::mervik {

namespace {

// The salts of the response file's salted digest: the prefix hashed without, the suffix with its terminator.
constexpr std::wstring_view kPrefixSalt = L"Tq8#Lomvera-Sx2Pn";
constexpr std::wstring_view kSuffixSalt = L"Zu4!Kerbalix-9W";

// The password's UTF-16LE bytes, with the two-byte terminator when asked.
std::vector<std::uint8_t> PasswordBytes(std::wstring_view password, bool terminated) {
  std::vector<std::uint8_t> bytes = platform::to_utf16le(password);
  if (terminated) bytes.insert(bytes.end(), 2, 0);
  return bytes;
}

std::wstring UpperHex(const std::uint8_t* digest, std::size_t size) {
  return strings::BytesToHexW(digest, size, false, L"");
}

bool MatchesStoredHash(const std::wstring& stored, std::wstring_view password) {
  if (stored.size() == 64) {
    const std::vector<std::uint8_t> bytes = PasswordBytes(password, true);
    std::uint8_t digest[32];
    root::sha256_compute(bytes.data(), bytes.size(), digest);
    return UpperHex(digest, sizeof digest) == stored;
  }
  if (stored.size() == 40) {
    const std::vector<std::uint8_t> bytes = PasswordBytes(password, false);
    std::uint8_t digest[20];
    root::sha1_compute(bytes.data(), bytes.size(), digest);
    return UpperHex(digest, sizeof digest) == stored;
  }
  // Any other length: the MD5 with the terminator, compared as its upper-case text like the other forms.
  const std::vector<std::uint8_t> bytes = PasswordBytes(password, true);
  std::uint8_t digest[16];
  root::md5_compute(bytes.data(), bytes.size(), digest);
  return UpperHex(digest, sizeof digest) == stored;
}

bool MatchesResponse(const std::vector<std::uint8_t>& response, std::wstring_view password) {
  const std::uint8_t* expected = response.data() + 4;
  std::uint8_t digest[16];
  const std::vector<std::uint8_t> terminated = PasswordBytes(password, true);
  root::md5_compute(terminated.data(), terminated.size(), digest);
  if (std::equal(digest, digest + 16, expected)) return true;

  const std::vector<std::uint8_t> prefix = PasswordBytes(kPrefixSalt, false);
  const std::vector<std::uint8_t> plain = PasswordBytes(password, false);
  const std::vector<std::uint8_t> suffix = PasswordBytes(kSuffixSalt, true);
  root::md5_context context;
  root::md5_init(&context);
  root::md5_update(&context, prefix.data(), prefix.size());
  root::md5_update(&context, plain.data(), plain.size());
  root::md5_update(&context, suffix.data(), suffix.size());
  root::md5_final(&context, digest);
  return std::equal(digest, digest + 16, expected);
}

}  // namespace

bool IsSettingsPasswordAccepted(const PasswordCheckData& data, std::wstring_view password) {
  if (data.stored_hash && !data.stored_hash->empty()) return MatchesStoredHash(*data.stored_hash, password);
  if (!data.response || data.response->size() != kResponseFileSize) {
    // Nothing to check against: only a product without a configured password lets every password pass.
    return !data.mask_set;
  }
  return MatchesResponse(*data.response, password);
}

bool ResponseFileSetsPassword(const std::optional<std::vector<std::uint8_t>>& response) {
  return response && response->size() == kResponseFileSize && ((*response)[0] & 1);
}

std::optional<std::vector<std::uint8_t>> ReadResponseFile(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  // One byte more than a valid file holds tells a longer file apart without reading it whole.
  std::vector<std::uint8_t> bytes(kResponseFileSize + 1);
  std::size_t filled = 0;
  bool ok = true;
  while (filled < bytes.size()) {
    DWORD read = 0;
    if (!ReadFile(file, bytes.data() + filled, static_cast<DWORD>(bytes.size() - filled), &read, nullptr)) {
      ok = false;
      break;
    }
    if (read == 0) break;
    filled += read;
  }
  CloseHandle(file);
  if (!ok) return std::nullopt;
  bytes.resize(filled);
  return bytes;
}

}  // namespace plx::mervik
