// The base provider's verify contexts (a handle is a token that CryptGenRandom and CryptCreateHash read), its
// SHA-1 hashes and rand_s.
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <set>

#include "platform/crypto/crypto.h"
#include "platform/base/errors.h"

namespace {

// Any non-zero value tells a live handle from a missing one; there is no per-handle state.
constexpr HCRYPTPROV kVerifyContext = 0x5652;

// Sets the last error and returns FALSE, so that a refusal can be written as one return statement.
BOOL fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

constexpr DWORD kSha1Size = 20;

// A handle is the address of one of these. The object owns its digest context until
// CryptDestroyHash. Once finished is set, value holds the digest and no more data is taken.
struct hash_object {
  EVP_MD_CTX* context = nullptr;
  bool finished = false;
  unsigned char value[kSha1Size] = {};
};

// Live hash handles, so that a stale or foreign handle is refused instead of followed.
std::mutex& hashes_lock() {
  // Allocated once and not destroyed, so that the lock and the set still work for calls made while
  // the process's static objects are being torn down.
  static auto* lock = new std::mutex;
  return *lock;
}
std::set<hash_object*>& live_hashes() {
  static auto* live = new std::set<hash_object*>;
  return *live;
}

hash_object* find_hash(HCRYPTHASH handle) {
  // The handle is compared by address only; nothing is read through it until it has been found in
  // the set.
  auto* object = reinterpret_cast<hash_object*>(handle);
  const std::lock_guard<std::mutex> guard(hashes_lock());
  return live_hashes().count(object) ? object : nullptr;
}

// Answers in the Win32 two-call manner; length must not be null. With no buffer it gives the size
// and succeeds. A 16-byte buffer for a 20-byte value sets *length to 20, copies nothing and fails
// with ERROR_MORE_DATA.
BOOL put_param(const void* value, DWORD size, BYTE* data, DWORD* length) {
  if (!data) {
    *length = size;
    return TRUE;
  }
  if (*length < size) {
    *length = size;
    return fail(ERROR_MORE_DATA);
  }
  std::memcpy(data, value, size);
  *length = size;
  return TRUE;
}

}  // namespace

BOOL WINAPI CryptAcquireContextW(HCRYPTPROV* provider, LPCWSTR container, LPCWSTR provider_name, DWORD type,
                                 DWORD flags) {
  if (!provider) return fail(ERROR_INVALID_PARAMETER);
  *provider = 0;
  if (type != PROV_RSA_FULL) return fail(NTE_BAD_PROV_TYPE);
  // No name means the default provider; a given name must match MS_DEF_PROV_W exactly, including
  // case.
  if (provider_name && std::wcscmp(provider_name, MS_DEF_PROV_W) != 0) return fail(NTE_KEYSET_NOT_DEF);
  // Key containers are not kept: only contexts without one can be had.
  if (container || (flags & CRYPT_VERIFYCONTEXT) == 0) return fail(NTE_KEYSET_NOT_DEF);
  *provider = kVerifyContext;
  return TRUE;
}

// There is nothing to free, so releasing twice succeeds and hashes created under the context stay
// usable.
BOOL WINAPI CryptReleaseContext(HCRYPTPROV provider, DWORD flags) {
  if (provider != kVerifyContext) return fail(NTE_BAD_UID);
  if (flags != 0) return fail(ERROR_INVALID_PARAMETER);
  return TRUE;
}

BOOL WINAPI CryptGenRandom(HCRYPTPROV provider, DWORD length, BYTE* buffer) {
  if (provider != kVerifyContext) return fail(NTE_BAD_UID);
  // Tested before the buffer, so a null buffer is accepted when no bytes are asked for.
  if (length == 0) return TRUE;
  if (!buffer) return fail(ERROR_INVALID_PARAMETER);
  // RAND_bytes takes an int count.
  constexpr DWORD kStep = 1u << 30;
  // Works in steps of at most 1073741824 bytes: a length of 4294967295 takes three full steps and
  // a last one of 1073741823. A failure part way leaves the earlier steps' bytes in the buffer.
  for (DWORD done = 0; done < length;) {
    const DWORD step = length - done < kStep ? length - done : kStep;
    if (RAND_bytes(buffer + done, static_cast<int>(step)) != 1) return fail(NTE_FAIL);
    done += step;
  }
  return TRUE;
}

// Reports through its errno-style result and leaves the last error alone; on failure the value is
// zeroed.
int rand_s(unsigned int* value) {
  if (!value) return EINVAL;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(value), sizeof *value) != 1) {
    *value = 0;
    return ENOMEM;
  }
  return 0;
}

BOOL WINAPI CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, DWORD flags, HCRYPTHASH* hash) {
  if (!hash) return fail(ERROR_INVALID_PARAMETER);
  *hash = 0;
  if (provider != kVerifyContext) return fail(NTE_BAD_UID);
  if (algorithm != CALG_SHA1) return fail(NTE_BAD_ALGID);
  if (key != 0) return fail(NTE_BAD_KEY);
  if (flags != 0) return fail(NTE_BAD_FLAGS);
  auto* object = new hash_object;
  object->context = EVP_MD_CTX_new();
  // A failed allocation and a failed start share one cleanup, since EVP_MD_CTX_free ignores null.
  if (!object->context || EVP_DigestInit_ex(object->context, EVP_sha1(), nullptr) != 1) {
    EVP_MD_CTX_free(object->context);
    delete object;
    return fail(NTE_FAIL);
  }
  {
    // Only a fully initialised object is registered, and this happens before the caller receives
    // the handle, so the first lookup already finds it.
    const std::lock_guard<std::mutex> guard(hashes_lock());
    live_hashes().insert(object);
  }
  *hash = reinterpret_cast<HCRYPTHASH>(object);
  return TRUE;
}

BOOL WINAPI CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD length, DWORD flags) {
  hash_object* object = find_hash(hash);
  if (!object) return fail(NTE_BAD_HASH);
  if (flags != 0) return fail(NTE_BAD_FLAGS);
  // OpenSSL's digest context cannot take more data after its final step, which the first
  // successful read of HP_HASHVAL performs.
  if (object->finished) return fail(NTE_BAD_HASH_STATE);
  if (length == 0) return TRUE;
  if (!data) return fail(ERROR_INVALID_PARAMETER);
  if (EVP_DigestUpdate(object->context, data, length) != 1) return fail(NTE_FAIL);
  return TRUE;
}

BOOL WINAPI CryptGetHashParam(HCRYPTHASH hash, DWORD parameter, BYTE* data, DWORD* length, DWORD flags) {
  hash_object* object = find_hash(hash);
  if (!object) return fail(NTE_BAD_HASH);
  if (!length) return fail(ERROR_INVALID_PARAMETER);
  if (flags != 0) return fail(NTE_BAD_FLAGS);
  if (parameter == HP_HASHSIZE) {
    const DWORD size = kSha1Size;
    return put_param(&size, sizeof size, data, length);
  }
  if (parameter != HP_HASHVAL) return fail(NTE_BAD_TYPE);
  // A caller asking for the size or giving a short buffer has not finished the hash yet.
  if (!data || *length < kSha1Size) return put_param(object->value, kSha1Size, data, length);
  // The final step may run only once per context, so its result is kept in the object and later
  // reads return the same 20 bytes.
  if (!object->finished) {
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(object->context, object->value, &size) != 1 || size != kSha1Size) return fail(NTE_FAIL);
    object->finished = true;
  }
  return put_param(object->value, kSha1Size, data, length);
}

BOOL WINAPI CryptDestroyHash(HCRYPTHASH hash) {
  auto* object = reinterpret_cast<hash_object*>(hash);
  {
    const std::lock_guard<std::mutex> guard(hashes_lock());
    // Erasing comes first and decides who frees: of two calls with the same handle, the second
    // finds nothing and fails without touching the object.
    if (!live_hashes().erase(object)) return fail(NTE_BAD_HASH);
  }
  EVP_MD_CTX_free(object->context);
  delete object;
  return TRUE;
}
