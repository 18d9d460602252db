// Memory certificate stores over the machine's certificate contexts.
#include "platform/crypto_stores.h"

#include <algorithm>
#include <mutex>

#include "platform/errors.h"

namespace {

constexpr std::uint32_t k_magic = 0x4D454D53;  // "MEMS"

struct memory_store {
  std::uint32_t magic = k_magic;
  std::mutex lock;
  std::vector<PCCERT_CONTEXT> certificates;
};

memory_store* store_of(HCERTSTORE store) {
  auto* s = static_cast<memory_store*>(store);
  return s && s->magic == k_magic ? s : nullptr;
}

// The length test comes first, so the byte comparison never runs past the shorter of the two
// encodings.
bool same_bytes(PCCERT_CONTEXT c, const BYTE* encoded, DWORD length) {
  return c->cbCertEncoded == length && std::equal(encoded, encoded + length, c->pbCertEncoded);
}

}  // namespace

// The provider is compared as a pointer value, the number 2 cast to LPCSTR, so a provider given as
// text does not match.
HCERTSTORE WINAPI CertOpenStore(LPCSTR provider, DWORD, HCRYPTPROV_LEGACY, DWORD, const void*) {
  if (provider != CERT_STORE_PROV_MEMORY) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
  }
  return new memory_store;
}

// Duplicates are judged by the full encoded bytes, so two different certificates for one subject
// are both kept. On success the store owns one reference and the caller, if it passed `added`, a
// second one of its own.
BOOL WINAPI CertAddEncodedCertificateToStore(HCERTSTORE store, DWORD encoding, const BYTE* encoded, DWORD length,
                                             DWORD disposition, PCCERT_CONTEXT* added) {
  memory_store* s = store_of(store);
  if (!s || disposition < CERT_STORE_ADD_NEW || disposition > CERT_STORE_ADD_ALWAYS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (added) *added = nullptr;
  // Made before the lock is taken; from here each path must either free this context or hand it to
  // the list.
  PCCERT_CONTEXT made = CertCreateCertificateContext(encoding, encoded, length);
  if (!made) return FALSE;
  std::lock_guard<std::mutex> g(s->lock);
  for (auto& existing : s->certificates) {
    // ADD_ALWAYS passes over every entry and reaches the append below, so adding the same bytes
    // twice that way leaves two entries.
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
    // `existing` refers to the list element itself, so the replacement keeps the old certificate's
    // position and the list its length.
    CertFreeCertificateContext(existing);
    existing = made;
    const_cast<CERT_CONTEXT*>(made)->hCertStore = store;
    if (added) *added = CertDuplicateCertificateContext(made);
    SetLastError(0);
    return TRUE;
  }
  const_cast<CERT_CONTEXT*>(made)->hCertStore = store;
  s->certificates.push_back(made);
  if (added) *added = CertDuplicateCertificateContext(made);
  SetLastError(0);
  return TRUE;
}

// Null or a handle without the tag counts as already closed and gives TRUE.
BOOL WINAPI CertCloseStore(HCERTSTORE store, DWORD) {
  memory_store* s = store_of(store);
  if (!s) return TRUE;
  for (PCCERT_CONTEXT c : s->certificates) CertFreeCertificateContext(c);
  s->magic = 0;
  delete s;
  return TRUE;
}

namespace plx::platform::detail {

std::vector<std::vector<std::uint8_t>> store_certificates(HCERTSTORE store) {
  std::vector<std::vector<std::uint8_t>> out;
  memory_store* s = store_of(store);
  if (!s) return out;
  // The bytes are copied under the lock, so the result stays valid after the store changes or
  // closes.
  std::lock_guard<std::mutex> g(s->lock);
  for (PCCERT_CONTEXT c : s->certificates) out.emplace_back(c->pbCertEncoded, c->pbCertEncoded + c->cbCertEncoded);
  return out;
}

}  // namespace plx::platform::detail
