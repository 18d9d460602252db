// Crypt32's certificate stores of the simulated machine, exported by "crypt32.dll": memory stores only (the
// machine's trusted roots are its "network.trusted_roots", not a store). A store holds its own references to
// the certificates added to it and releases them when it is closed.
//
// Thread safety: a store may be used from any thread; its list is guarded by the store's lock.
#pragma once

#include <string>
#include <vector>

#include "platform/crypto.h"

using HCRYPTPROV_LEGACY = ULONG_PTR;
#define CERT_STORE_PROV_MEMORY (reinterpret_cast<LPCSTR>(2))
constexpr DWORD CERT_STORE_ADD_NEW = 1;
constexpr DWORD CERT_STORE_ADD_USE_EXISTING = 2;
constexpr DWORD CERT_STORE_ADD_REPLACE_EXISTING = 3;
constexpr DWORD CERT_STORE_ADD_ALWAYS = 4;
constexpr DWORD CRYPT_E_EXISTS = 0x80092005;

// Only CERT_STORE_PROV_MEMORY; other providers fail with ERROR_CALL_NOT_IMPLEMENTED.
HCERTSTORE WINAPI CertOpenStore(LPCSTR provider, DWORD encoding, HCRYPTPROV_LEGACY provider_handle, DWORD flags,
                                const void* parameter);
// Adds a certificate made from DER; `added` (optional) receives a context of it in the store (its hCertStore is
// the store), freed by the caller. CRYPT_E_EXISTS for ADD_NEW of bytes already there; USE_EXISTING gives the
// stored one.
BOOL WINAPI CertAddEncodedCertificateToStore(HCERTSTORE store, DWORD encoding, const BYTE* encoded, DWORD length,
                                             DWORD disposition, PCCERT_CONTEXT* added);
BOOL WINAPI CertCloseStore(HCERTSTORE store, DWORD flags);

namespace plx::platform::detail {
// The DER bytes of every certificate in a memory store (empty for no store or another handle).
std::vector<std::vector<std::uint8_t>> store_certificates(HCERTSTORE store);
}  // namespace plx::platform::detail
