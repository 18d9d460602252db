// Crypt32's certificate stores of the simulated machine, exported by "crypt32.dll": memory stores and the
// local machine's system stores (the machine's trusted roots for TLS are its "network.trusted_roots", not a
// store). A store holds its own references to the certificates added to it and releases them when it is
// closed. A system store is read when it is opened and writes each certificate added to it through to where
// Windows keeps it: HKLM\SOFTWARE\Microsoft\SystemCertificates\<store>\Certificates\<SHA-1 of the DER in
// upper-case hexadecimal>, value "Blob" (REG_BINARY) holding one element: property id 32 (the encoded
// certificate), 1, the length and the DER bytes, each number 32-bit little-endian.
//
// Thread safety: a store may be used from any thread; its list is guarded by the store's lock.
#pragma once

#include <string>
#include <vector>

#include "platform/crypto/crypto.h"

using HCRYPTPROV_LEGACY = ULONG_PTR;
#define CERT_STORE_PROV_MEMORY (reinterpret_cast<LPCSTR>(2))
#define CERT_STORE_PROV_SYSTEM_W (reinterpret_cast<LPCSTR>(10))
constexpr DWORD CERT_SYSTEM_STORE_LOCAL_MACHINE = 0x00020000;
constexpr DWORD CERT_STORE_DEFER_CLOSE_UNTIL_LAST_FREE_FLAG = 0x00000004;
constexpr DWORD CERT_STORE_ADD_NEW = 1;
constexpr DWORD CERT_STORE_ADD_USE_EXISTING = 2;
constexpr DWORD CERT_STORE_ADD_REPLACE_EXISTING = 3;
constexpr DWORD CERT_STORE_ADD_ALWAYS = 4;
constexpr DWORD CRYPT_E_EXISTS = 0x80092005;

// CERT_STORE_PROV_MEMORY, and CERT_STORE_PROV_SYSTEM_W with CERT_SYSTEM_STORE_LOCAL_MACHINE and the store's
// name (a wide text without "\") as parameter; other providers and locations fail with
// ERROR_CALL_NOT_IMPLEMENTED, a missing or malformed name with ERROR_INVALID_PARAMETER.
HCERTSTORE WINAPI CertOpenStore(LPCSTR provider, DWORD encoding, HCRYPTPROV_LEGACY provider_handle, DWORD flags,
                                const void* parameter);
// Adds a certificate made from DER; `added` (optional) receives a context of it in the store (its hCertStore is
// the store), freed by the caller. CRYPT_E_EXISTS for ADD_NEW of bytes already there; USE_EXISTING gives the
// stored one.
BOOL WINAPI CertAddEncodedCertificateToStore(HCERTSTORE store, DWORD encoding, const BYTE* encoded, DWORD length,
                                             DWORD disposition, PCCERT_CONTEXT* added);
BOOL WINAPI CertCloseStore(HCERTSTORE store, DWORD flags);
// The certificate after `previous` (freed here; null starts), a context the caller frees or passes back; null
// with CRYPT_E_NOT_FOUND after the last.
PCCERT_CONTEXT WINAPI CertEnumCertificatesInStore(HCERTSTORE store, PCCERT_CONTEXT previous);

namespace plx::platform::detail {
// The DER bytes of every certificate in a memory store (empty for no store or another handle).
std::vector<std::vector<std::uint8_t>> store_certificates(HCERTSTORE store);
}  // namespace plx::platform::detail
