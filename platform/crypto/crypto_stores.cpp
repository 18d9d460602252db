// Memory certificate stores over the machine's certificate contexts.
#include "platform/crypto/crypto_stores.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>

#include <openssl/sha.h>

#include "platform/crypto/crypto_chains.h"
#include "platform/base/errors.h"
#include "platform/registry/registry.h"

namespace {

constexpr std::uint32_t k_magic = 0x4D454D53;  // "MEMS"

// What an HCERTSTORE points to. Each entry of the list is one reference owned by the store. A
// non-empty system_key is what makes additions go to the registry as well.
struct memory_store {
  std::uint32_t magic = k_magic;
  std::mutex lock;
  std::vector<PCCERT_CONTEXT> certificates;
  std::wstring system_key;  // the system store's Certificates key below HKLM; empty for a memory store
};

constexpr std::uint32_t k_cert_property = 32;
// Reading and writing use the same 64-bit registry view, so load_system_store finds what persist
// wrote.
constexpr REGSAM k_view = KEY_WOW64_64KEY;

// Two digits per byte, high half first: 0x0F becomes "0F". The same DER thus gives the same key
// name every time.
std::wstring thumbprint(const BYTE* der, DWORD length) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(der, length, digest);
  static const wchar_t hex[] = L"0123456789ABCDEF";
  std::wstring out;
  for (unsigned char b : digest) {
    out.push_back(hex[b >> 4]);
    out.push_back(hex[b & 15]);
  }
  return out;
}

// Low byte first: 32 is stored as 20 00 00 00 in hexadecimal.
void put32(std::vector<BYTE>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}
// The top byte is widened to unsigned before the shift, because shifting it by 24 as an int could
// reach the sign bit.
std::uint32_t get32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24; }

// The DER of the encoded-certificate element of a stored blob; empty when it has none or is malformed.
std::vector<BYTE> der_of_blob(const std::vector<BYTE>& blob) {
  std::size_t at = 0;
  // Each element has a 12-byte header: id at 0, length at 8, data from 12. If the first element
  // holds 20 bytes of another property, the next starts at 32, with its length at 40 and its data
  // at 44.
  while (blob.size() - at >= 12) {
    const std::uint32_t id = get32(&blob[at]), length = get32(&blob[at + 8]);
    // Comparing with what remains avoids an overflowing sum and keeps the position within the
    // blob, so the subtraction in the loop condition cannot wrap.
    if (length > blob.size() - at - 12) break;
    if (id == k_cert_property) return std::vector<BYTE>(blob.begin() + at + 12, blob.begin() + at + 12 + length);
    at += 12 + length;
  }
  return {};
}

// Writes the certificate where the system store keeps it; false with the registry's status as last error.
bool persist(const memory_store& s, const BYTE* der, DWORD length) {
  std::vector<BYTE> blob;
  put32(blob, k_cert_property);
  put32(blob, 1);
  put32(blob, length);
  blob.insert(blob.end(), der, der + length);
  HKEY key = nullptr;
  const std::wstring path = s.system_key + L"\\" + thumbprint(der, length);
  // Opens the key when it already exists, so storing the same certificate again overwrites its
  // blob.
  LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE | k_view, nullptr,
                                   &key, nullptr);
  if (status == ERROR_SUCCESS) {
    status = RegSetValueExW(key, L"Blob", 0, REG_BINARY, blob.data(), static_cast<DWORD>(blob.size()));
    RegCloseKey(key);
  }
  // Registry functions return their status instead of setting the last error, so it is passed on
  // here.
  SetLastError(static_cast<DWORD>(status));
  return status == ERROR_SUCCESS;
}

// The certificates the system store holds; entries that are not certificates are passed over.
void load_system_store(memory_store& s, HCERTSTORE handle) {
  HKEY key = nullptr;
  // A system store without a key opens as an empty store; this is not an error. No lock is taken,
  // since CertOpenStore has not yet returned the store to anyone.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, s.system_key.c_str(), 0, KEY_READ | k_view, &key) != ERROR_SUCCESS) return;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    // In and out parameter: the call replaces the capacity with the name's length, so it must be
    // reset on each round.
    DWORD chars = 256;
    if (RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    DWORD bytes = 0;
    // The first read gives only the size, the second fills the buffer. An entry that fails either
    // is skipped.
    if (RegGetValueW(key, name, L"Blob", RRF_RT_REG_BINARY, nullptr, nullptr, &bytes) != ERROR_SUCCESS) continue;
    std::vector<BYTE> blob(bytes);
    if (RegGetValueW(key, name, L"Blob", RRF_RT_REG_BINARY, nullptr, blob.data(), &bytes) != ERROR_SUCCESS) continue;
    blob.resize(bytes);
    const std::vector<BYTE> der = der_of_blob(blob);
    if (der.empty()) continue;
    PCCERT_CONTEXT made = CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
    if (!made) continue;
    const_cast<CERT_CONTEXT*>(made)->hCertStore = handle;
    // The list takes over the reference just made; CertCloseStore releases it.
    s.certificates.push_back(made);
  }
  RegCloseKey(key);
}

// Null, or an object without the tag, gives null, which each caller turns into its own answer:
// adding fails, closing still returns TRUE.
memory_store* store_of(HCERTSTORE store) {
  auto* s = static_cast<memory_store*>(store);
  return s && s->magic == k_magic ? s : nullptr;
}

bool same_bytes(PCCERT_CONTEXT c, const BYTE* encoded, DWORD length) {
  // The lengths are compared first, so that std::equal stays within both encodings.
  return c->cbCertEncoded == length && std::equal(encoded, encoded + length, c->pbCertEncoded);
}

}  // namespace

HCERTSTORE WINAPI CertOpenStore(LPCSTR provider, DWORD, HCRYPTPROV_LEGACY, DWORD flags, const void* parameter) {
  // The provider is a small number in a pointer's type; it is compared and never read as text.
  if (provider == CERT_STORE_PROV_MEMORY) return new memory_store;
  // Only the location bits are compared, so other flags pass: 0x00020004 masks to 0x00020000 and
  // is accepted.
  if (provider != CERT_STORE_PROV_SYSTEM_W || (flags & 0x00FF0000) != CERT_SYSTEM_STORE_LOCAL_MACHINE) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
  }
  const auto* name = static_cast<const wchar_t*>(parameter);
  // The name becomes one component of a registry path; a backslash would make it reach a different
  // key.
  if (!name || !*name || std::wcschr(name, L'\\')) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* s = new memory_store;
  s->system_key = std::wstring(L"SOFTWARE\\Microsoft\\SystemCertificates\\") + name + L"\\Certificates";
  load_system_store(*s, s);
  return s;
}

BOOL WINAPI CertAddEncodedCertificateToStore(HCERTSTORE store, DWORD encoding, const BYTE* encoded, DWORD length,
                                             DWORD disposition, PCCERT_CONTEXT* added) {
  memory_store* s = store_of(store);
  if (!s || disposition < CERT_STORE_ADD_NEW || disposition > CERT_STORE_ADD_ALWAYS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (added) *added = nullptr;
  PCCERT_CONTEXT made = CertCreateCertificateContext(encoding, encoded, length);
  if (!made) return FALSE;
  // The certificate's own bytes: whatever follows its encoding is not part of it.
  encoded = made->pbCertEncoded;
  length = made->cbCertEncoded;
  // Held across the registry write too, so that no other addition to this store comes between the
  // duplicate check, the write and the change of the list.
  std::lock_guard<std::mutex> g(s->lock);
  for (auto& existing : s->certificates) {
    // With CERT_STORE_ADD_ALWAYS every entry is skipped, so the certificate is appended even when
    // its bytes are already there.
    if (disposition == CERT_STORE_ADD_ALWAYS || !same_bytes(existing, encoded, length)) continue;
    if (disposition == CERT_STORE_ADD_NEW) {
      CertFreeCertificateContext(made);
      SetLastError(CRYPT_E_EXISTS);
      return FALSE;
    }
    if (disposition == CERT_STORE_ADD_USE_EXISTING) {
      CertFreeCertificateContext(made);
      if (added) *added = CertDuplicateCertificateContext(existing);
      SetLastError(0);
      return TRUE;
    }
    // Written before the list changes: if the registry refuses, the old entry stays and the new
    // context is freed.
    if (!s->system_key.empty() && !persist(*s, encoded, length)) {
      CertFreeCertificateContext(made);
      return FALSE;
    }
    CertFreeCertificateContext(existing);
    // `existing` refers to the list's slot, so the replacement keeps its position in the
    // enumeration.
    existing = made;
    const_cast<CERT_CONTEXT*>(made)->hCertStore = store;
    if (added) *added = CertDuplicateCertificateContext(made);
    SetLastError(0);
    return TRUE;
  }
  if (!s->system_key.empty() && !persist(*s, encoded, length)) {
    CertFreeCertificateContext(made);
    return FALSE;
  }
  const_cast<CERT_CONTEXT*>(made)->hCertStore = store;
  s->certificates.push_back(made);
  // The caller gets a reference of its own, apart from the one the list holds.
  if (added) *added = CertDuplicateCertificateContext(made);
  SetLastError(0);
  return TRUE;
}

BOOL WINAPI CertCloseStore(HCERTSTORE store, DWORD) {
  memory_store* s = store_of(store);
  if (!s) return TRUE;
  for (PCCERT_CONTEXT c : s->certificates) CertFreeCertificateContext(c);
  s->magic = 0;
  delete s;
  return TRUE;
}

PCCERT_CONTEXT WINAPI CertEnumCertificatesInStore(HCERTSTORE store, PCCERT_CONTEXT previous) {
  memory_store* s = store_of(store);
  PCCERT_CONTEXT next = nullptr;
  if (s) {
    std::lock_guard<std::mutex> g(s->lock);
    std::size_t i = 0;
    if (previous) {
      // Finds the previous certificate by its buffer or by equal bytes, then steps past it. If it
      // is not in a list of three, the index ends at 4 and the enumeration is over.
      while (i < s->certificates.size() && s->certificates[i]->pbCertEncoded != previous->pbCertEncoded &&
             !same_bytes(s->certificates[i], previous->pbCertEncoded, previous->cbCertEncoded)) {
        ++i;
      }
      ++i;
    }
    if (i < s->certificates.size()) next = CertDuplicateCertificateContext(s->certificates[i]);
  }
  // Released only after the search, which reads its bytes, and also when the store handle is
  // refused.
  if (previous) CertFreeCertificateContext(previous);
  SetLastError(next ? 0 : (s ? CRYPT_E_NOT_FOUND : ERROR_INVALID_PARAMETER));
  return next;
}

namespace plx::platform::detail {

std::vector<std::vector<std::uint8_t>> store_certificates(HCERTSTORE store) {
  std::vector<std::vector<std::uint8_t>> out;
  memory_store* s = store_of(store);
  if (!s) return out;
  std::lock_guard<std::mutex> g(s->lock);
  // The bytes are copied under the lock, so the result stays valid after the store is closed.
  for (PCCERT_CONTEXT c : s->certificates) out.emplace_back(c->pbCertEncoded, c->pbCertEncoded + c->cbCertEncoded);
  return out;
}

}  // namespace plx::platform::detail
