// The base provider's verify contexts (a handle is a token that only CryptGenRandom reads) and rand_s.
#include <openssl/rand.h>

#include <cerrno>
#include <cwchar>

#include "platform/crypto/crypto.h"
#include "platform/base/errors.h"

namespace {

// Any non-zero value tells a live handle from a missing one; there is no per-handle state.
constexpr HCRYPTPROV kVerifyContext = 0x5652;

BOOL fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

}  // namespace

BOOL WINAPI CryptAcquireContextW(HCRYPTPROV* provider, LPCWSTR container, LPCWSTR provider_name, DWORD type,
                                 DWORD flags) {
  if (!provider) return fail(ERROR_INVALID_PARAMETER);
  *provider = 0;
  if (type != PROV_RSA_FULL) return fail(NTE_BAD_PROV_TYPE);
  if (provider_name && std::wcscmp(provider_name, MS_DEF_PROV_W) != 0) return fail(NTE_KEYSET_NOT_DEF);
  // Key containers are not kept: only contexts without one can be had.
  if (container || (flags & CRYPT_VERIFYCONTEXT) == 0) return fail(NTE_KEYSET_NOT_DEF);
  *provider = kVerifyContext;
  return TRUE;
}

BOOL WINAPI CryptReleaseContext(HCRYPTPROV provider, DWORD flags) {
  if (provider != kVerifyContext) return fail(NTE_BAD_UID);
  if (flags != 0) return fail(ERROR_INVALID_PARAMETER);
  return TRUE;
}

BOOL WINAPI CryptGenRandom(HCRYPTPROV provider, DWORD length, BYTE* buffer) {
  if (provider != kVerifyContext) return fail(NTE_BAD_UID);
  if (length == 0) return TRUE;
  if (!buffer) return fail(ERROR_INVALID_PARAMETER);
  // RAND_bytes takes an int count.
  constexpr DWORD kStep = 1u << 30;
  for (DWORD done = 0; done < length;) {
    const DWORD step = length - done < kStep ? length - done : kStep;
    if (RAND_bytes(buffer + done, static_cast<int>(step)) != 1) return fail(NTE_FAIL);
    done += step;
  }
  return TRUE;
}

int rand_s(unsigned int* value) {
  if (!value) return EINVAL;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(value), sizeof *value) != 1) {
    *value = 0;
    return ENOMEM;
  }
  return 0;
}
