// Data protection: AES-256-GCM blobs under per-scope secrets kept in the machine root.
#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/crypto/crypto.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/security/detail/security_token.h"
#include "platform/base/wide.h"

namespace {

using bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kMagic[4] = {'D', 'P', 'B', '1'};
constexpr std::size_t kSecret = 32, kSalt = 16, kIv = 12, kTag = 16;
constexpr char kKeyLabel[] = "dpapi blob key";

// Distinguishes the candidate secret files of threads of this process.
std::atomic<unsigned> candidates{0};

BOOL fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

void put32(bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

bool get32(const std::uint8_t* p, std::size_t size, std::size_t& at, std::uint32_t& v) {
  if (size - at < 4) return false;
  v = std::uint32_t{p[at]} | std::uint32_t{p[at + 1]} << 8 | std::uint32_t{p[at + 2]} << 16 |
      std::uint32_t{p[at + 3]} << 24;
  at += 4;
  return true;
}

// Whose user scope a call is in: the account of the thread's impersonation token, else the process's.
std::wstring caller_sid() {
  const auto token = plx::platform::detail::effective_token();
  if (token && !token->user.empty()) return plx::platform::detail::sid_string(plx::platform::detail::as_sid(token->user));
  return plx::platform::current_machine().profile().user_sid;
}

// The scope's secret, made on first use. Concurrent first users (in any process of the machine) agree:
// each writes a candidate and links it into place, and whoever loses reads the winner's.
bool scope_secret(bool machine_scope, std::uint8_t secret[kSecret]) {
  const auto& m = plx::platform::current_machine();
  const std::filesystem::path folder = m.root() / "dpapi";
  const std::filesystem::path file =
      folder / (machine_scope ? std::string("machine.key") : "user-" + plx::platform::to_utf8(caller_sid()) + ".key");
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (std::filesystem::exists(file, ec)) {
      // A secret of another size is not replaced: blobs sealed with it would be lost.
      std::ifstream in(file, std::ios::binary);
      return in.read(reinterpret_cast<char*>(secret), kSecret) && in.peek() == std::char_traits<char>::eof();
    }
    std::uint8_t fresh[kSecret];
    if (RAND_bytes(fresh, sizeof(fresh)) != 1) return false;
    const std::filesystem::path candidate =
        folder / (file.filename().string() + "." + std::to_string(::getpid()) + "." +
                  std::to_string(candidates.fetch_add(1)) + ".new");
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    const bool written = ::write(fd, fresh, sizeof(fresh)) == static_cast<ssize_t>(sizeof(fresh)) && ::fsync(fd) == 0;
    ::close(fd);
    if (written) (void)::link(candidate.c_str(), file.c_str());
    ::unlink(candidate.c_str());
    if (!written) return false;
  }
  return false;
}

bool blob_key(bool machine_scope, const std::uint8_t* salt, const DATA_BLOB* entropy, std::uint8_t key[32]) {
  std::uint8_t secret[kSecret];
  if (!scope_secret(machine_scope, secret)) return false;
  std::uint8_t entropy_digest[SHA256_DIGEST_LENGTH];
  SHA256(entropy && entropy->pbData ? entropy->pbData : nullptr, entropy && entropy->pbData ? entropy->cbData : 0,
         entropy_digest);
  // The message has a fixed size: label, salt, entropy digest.
  std::uint8_t message[sizeof(kKeyLabel) + kSalt + sizeof(entropy_digest)];
  std::memcpy(message, kKeyLabel, sizeof(kKeyLabel));
  std::memcpy(message + sizeof(kKeyLabel), salt, kSalt);
  std::memcpy(message + sizeof(kKeyLabel) + kSalt, entropy_digest, sizeof(entropy_digest));
  unsigned length = 0;
  const bool ok = HMAC(EVP_sha256(), secret, kSecret, message, sizeof(message), key, &length) && length == 32;
  OPENSSL_cleanse(secret, sizeof(secret));
  return ok;
}

// AES-256-GCM over `in` with `aad`; on decryption `tag` is checked, on encryption written.
bool seal(bool encrypt, const std::uint8_t key[32], const std::uint8_t* iv, const bytes& aad, const std::uint8_t* in,
          std::size_t size, std::uint8_t* out, std::uint8_t* tag) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return false;
  int n = 0;
  bool ok = EVP_CipherInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kIv, nullptr) == 1 &&
            EVP_CipherInit_ex(ctx, nullptr, nullptr, key, iv, encrypt) == 1 &&
            EVP_CipherUpdate(ctx, nullptr, &n, aad.data(), static_cast<int>(aad.size())) == 1 &&
            (size == 0 || EVP_CipherUpdate(ctx, out, &n, in, static_cast<int>(size)) == 1);
  if (ok && !encrypt) ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTag, tag) == 1;
  ok = ok && EVP_CipherFinal_ex(ctx, out + size, &n) == 1;
  if (ok && encrypt) ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTag, tag) == 1;
  EVP_CIPHER_CTX_free(ctx);
  return ok;
}

bool prompt_shown(const CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags) {
  return prompt && prompt->dwPromptFlags != 0 && (flags & CRYPTPROTECT_UI_FORBIDDEN) == 0;
}

BYTE* local_copy(const std::uint8_t* data, std::size_t size) {
  auto* out = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, size ? size : 1));
  if (out && size) std::memcpy(out, data, size);
  return out;
}

}  // namespace

BOOL WINAPI CryptProtectData(DATA_BLOB* data_in, LPCWSTR description, DATA_BLOB* entropy, PVOID reserved,
                             CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, DATA_BLOB* data_out) {
  if (!data_in || !data_out || reserved || (data_in->cbData && !data_in->pbData)) return fail(ERROR_INVALID_PARAMETER);
  if (data_in->cbData > 0x7FFFFFF0u) return fail(ERROR_INVALID_PARAMETER);
  if (prompt_shown(prompt, flags)) return fail(ERROR_NOT_SUPPORTED);
  const bool machine_scope = (flags & CRYPTPROTECT_LOCAL_MACHINE) != 0;
  const std::string text = description ? plx::platform::to_utf8(description) : std::string();

  bytes blob(kMagic, kMagic + 4);
  put32(blob, machine_scope ? CRYPTPROTECT_LOCAL_MACHINE : 0);
  put32(blob, static_cast<std::uint32_t>(text.size()));
  blob.insert(blob.end(), text.begin(), text.end());
  std::uint8_t salt_iv[kSalt + kIv];
  if (RAND_bytes(salt_iv, sizeof(salt_iv)) != 1) return fail(NTE_FAIL);
  blob.insert(blob.end(), salt_iv, salt_iv + sizeof(salt_iv));
  put32(blob, data_in->cbData);
  const bytes aad = blob;

  std::uint8_t key[32];
  if (!blob_key(machine_scope, salt_iv, entropy, key)) return fail(ERROR_ACCESS_DENIED);
  const std::size_t at = blob.size();
  blob.resize(at + data_in->cbData + kTag);
  const bool sealed =
      seal(true, key, salt_iv + kSalt, aad, data_in->pbData, data_in->cbData, blob.data() + at, blob.data() + at + data_in->cbData);
  OPENSSL_cleanse(key, sizeof(key));
  if (!sealed) return fail(NTE_FAIL);

  BYTE* out = local_copy(blob.data(), blob.size());
  if (!out) return fail(ERROR_NOT_ENOUGH_MEMORY);
  data_out->pbData = out;
  data_out->cbData = static_cast<DWORD>(blob.size());
  return TRUE;
}

BOOL WINAPI CryptUnprotectData(DATA_BLOB* data_in, LPWSTR* description, DATA_BLOB* entropy, PVOID reserved,
                               CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, DATA_BLOB* data_out) {
  if (description) *description = nullptr;
  if (!data_in || !data_out || reserved || (data_in->cbData && !data_in->pbData)) return fail(ERROR_INVALID_PARAMETER);
  if (prompt_shown(prompt, flags)) return fail(ERROR_NOT_SUPPORTED);
  const std::uint8_t* p = data_in->pbData;
  const std::size_t size = data_in->cbData;
  std::size_t at = 4;
  std::uint32_t blob_flags = 0, text_length = 0, plain_length = 0;
  if (size < 4 || std::memcmp(p, kMagic, 4) != 0 || !get32(p, size, at, blob_flags) || !get32(p, size, at, text_length) ||
      (blob_flags & ~CRYPTPROTECT_LOCAL_MACHINE) != 0 || size - at < text_length)
    return fail(ERROR_INVALID_DATA);
  const std::string text(reinterpret_cast<const char*>(p + at), text_length);
  at += text_length;
  if (size - at < kSalt + kIv) return fail(ERROR_INVALID_DATA);
  const std::uint8_t* salt = p + at;
  at += kSalt + kIv;
  if (!get32(p, size, at, plain_length) || size - at != std::size_t{plain_length} + kTag) return fail(ERROR_INVALID_DATA);
  const bytes aad(p, p + at);

  std::uint8_t key[32];
  if (!blob_key((blob_flags & CRYPTPROTECT_LOCAL_MACHINE) != 0, salt, entropy, key)) return fail(ERROR_INVALID_DATA);
  bytes plain(std::size_t{plain_length} + 16);
  std::uint8_t tag[kTag];
  std::memcpy(tag, p + at + plain_length, kTag);
  const bool opened = seal(false, key, salt + kSalt, aad, p + at, plain_length, plain.data(), tag);
  OPENSSL_cleanse(key, sizeof(key));
  if (!opened) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return fail(ERROR_INVALID_DATA);
  }

  BYTE* out = local_copy(plain.data(), plain_length);
  OPENSSL_cleanse(plain.data(), plain.size());
  if (!out) return fail(ERROR_NOT_ENOUGH_MEMORY);
  if (description) {
    const std::wstring wide = plx::platform::from_utf8(text);
    auto* copy = static_cast<wchar_t*>(LocalAlloc(LPTR, (wide.size() + 1) * sizeof(wchar_t)));
    if (!copy) {
      LocalFree(out);
      return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    std::wmemcpy(copy, wide.c_str(), wide.size());
    *description = copy;
  }
  data_out->pbData = out;
  data_out->cbData = plain_length;
  return TRUE;
}
