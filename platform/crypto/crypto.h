// Cryptography of the simulated machine, on OpenSSL: the legacy provider handles of the base cryptographic
// service provider (random bytes only), the data-protection API in machine scope, and Crypt32's certificate
// contexts, memory stores and chain checks (exported by "crypt32.dll"; chains end at the machine's trusted
// roots, revocation is accepted and not checked).
//
// Thread safety: every function may be called from any thread; a provider handle may be shared.
#pragma once

#include "platform/base/types.h"

using HCRYPTPROV = ULONG_PTR;

constexpr DWORD PROV_RSA_FULL = 1;
constexpr DWORD CRYPT_VERIFYCONTEXT = 0xF0000000;
constexpr DWORD CRYPT_SILENT = 0x00000040;
#define MS_DEF_PROV_W L"Microsoft Base Cryptographic Provider v1.0"

// Only verify contexts of the base provider (or the default provider, name null) of type PROV_RSA_FULL
// exist here; any other provider or type fails with NTE_KEYSET_NOT_DEF / NTE_BAD_PROV_TYPE.
BOOL WINAPI CryptAcquireContextW(HCRYPTPROV* provider, LPCWSTR container, LPCWSTR provider_name, DWORD type,
                                 DWORD flags);
BOOL WINAPI CryptReleaseContext(HCRYPTPROV provider, DWORD flags);
// Fills `length` bytes from OpenSSL's generator.
BOOL WINAPI CryptGenRandom(HCRYPTPROV provider, DWORD length, BYTE* buffer);

// --- Hashes ---------------------------------------------------------------------------------------------------
// SHA-1 hashes of a verify context, on OpenSSL. Any other algorithm fails with NTE_BAD_ALGID; data after the
// value was read fails with NTE_BAD_HASH_STATE.

using HCRYPTHASH = ULONG_PTR;
using HCRYPTKEY = ULONG_PTR;
using ALG_ID = unsigned int;
constexpr ALG_ID CALG_SHA1 = 0x00008004;
constexpr DWORD HP_HASHVAL = 0x0002;
constexpr DWORD HP_HASHSIZE = 0x0004;

BOOL WINAPI CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, DWORD flags, HCRYPTHASH* hash);
BOOL WINAPI CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD length, DWORD flags);
// HP_HASHVAL (the value; the hash is finished) or HP_HASHSIZE (a DWORD). A null buffer asks for the size; a
// short one fails with ERROR_MORE_DATA and the size.
BOOL WINAPI CryptGetHashParam(HCRYPTHASH hash, DWORD parameter, BYTE* data, DWORD* length, DWORD flags);
BOOL WINAPI CryptDestroyHash(HCRYPTHASH hash);

// The C runtime's draw from the system's cryptographic source: 0 with `*value` set, EINVAL for null (and
// `*value` 0 when the source fails, with its error).
int rand_s(unsigned int* value);

constexpr DWORD NTE_BAD_PROV_TYPE = 0x80090014;
constexpr DWORD NTE_BAD_ALGID = 0x80090008;
constexpr DWORD NTE_BAD_KEY = 0x80090003;
constexpr DWORD NTE_BAD_HASH = 0x80090002;
constexpr DWORD NTE_BAD_HASH_STATE = 0x8009000C;
constexpr DWORD NTE_BAD_TYPE = 0x8009000A;
constexpr DWORD NTE_BAD_FLAGS = 0x80090009;
constexpr DWORD NTE_KEYSET_NOT_DEF = 0x80090019;
constexpr DWORD NTE_BAD_UID = 0x80090001;
constexpr DWORD NTE_FAIL = 0x80090020;

// --- Data protection ----------------------------------------------------------------------------------------
// Blobs are sealed with AES-256-GCM under a key derived from the scope's secret, a per-blob salt and the
// optional entropy; the machine scope's secret lives in the machine root ("dpapi/machine.key"), the user
// scope's beside it under the user's SID, each made on first use. The blob layout is in
// docs/formats/dpapi-blob.md. There is no user interface: prompts are refused.

struct DATA_BLOB {
  DWORD cbData;
  BYTE* pbData;
};
using PDATA_BLOB = DATA_BLOB*;

struct CRYPTPROTECT_PROMPTSTRUCT {
  DWORD cbSize;
  DWORD dwPromptFlags;
  HWND hwndApp;
  LPCWSTR szPrompt;
};
using PCRYPTPROTECT_PROMPTSTRUCT = CRYPTPROTECT_PROMPTSTRUCT*;

constexpr DWORD CRYPTPROTECT_UI_FORBIDDEN = 0x1;
constexpr DWORD CRYPTPROTECT_LOCAL_MACHINE = 0x4;
constexpr DWORD CRYPTPROTECT_AUDIT = 0x10;
constexpr DWORD CRYPTPROTECT_VERIFY_PROTECTION = 0x40;
constexpr DWORD CRYPTPROTECT_PROMPT_ON_UNPROTECT = 0x1;
constexpr DWORD CRYPTPROTECT_PROMPT_ON_PROTECT = 0x2;

// The output's pbData is allocated with LocalAlloc; the caller frees it with LocalFree. FALSE with
// ERROR_INVALID_PARAMETER for missing blobs or a non-null reserved pointer, ERROR_NOT_SUPPORTED for a prompt
// that asks to be shown.
BOOL WINAPI CryptProtectData(DATA_BLOB* data_in, LPCWSTR description, DATA_BLOB* entropy, PVOID reserved,
                             CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, DATA_BLOB* data_out);
// Opens a blob of either scope (the blob says which). FALSE with ERROR_INVALID_DATA when the blob is malformed,
// was sealed with other entropy or on another machine, or was changed. `description` (optional) receives a
// LocalAlloc'ed copy of the blob's description.
BOOL WINAPI CryptUnprotectData(DATA_BLOB* data_in, LPWSTR* description, DATA_BLOB* entropy, PVOID reserved,
                               CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, DATA_BLOB* data_out);

// --- Certificates ---------------------------------------------------------------------------------------------

using HCERTSTORE = void*;
constexpr DWORD X509_ASN_ENCODING = 0x00000001;
constexpr DWORD PKCS_7_ASN_ENCODING = 0x00010000;

struct CRYPT_INTEGER_BLOB {
  DWORD cbData;
  BYTE* pbData;
};
using CERT_NAME_BLOB = CRYPT_INTEGER_BLOB;

// The part of Windows' CERT_INFO that this machine fills: version, serial number, issuer and subject (DER
// names) and the validity.
struct CERT_INFO {
  DWORD dwVersion;
  CRYPT_INTEGER_BLOB SerialNumber;
  CERT_NAME_BLOB Issuer;
  FILETIME NotBefore;
  FILETIME NotAfter;
  CERT_NAME_BLOB Subject;
};
using PCERT_INFO = CERT_INFO*;

struct CERT_CONTEXT {
  DWORD dwCertEncodingType;
  BYTE* pbCertEncoded;
  DWORD cbCertEncoded;
  PCERT_INFO pCertInfo;
  HCERTSTORE hCertStore;
};
using PCERT_CONTEXT = CERT_CONTEXT*;
using PCCERT_CONTEXT = const CERT_CONTEXT*;

// A context from DER; null with CRYPT_E_ASN1_BADTAG (0x8009310B) for bytes that are no certificate.
PCCERT_CONTEXT WINAPI CertCreateCertificateContext(DWORD encoding, const BYTE* encoded, DWORD length);
PCCERT_CONTEXT WINAPI CertDuplicateCertificateContext(PCCERT_CONTEXT context);
BOOL WINAPI CertFreeCertificateContext(PCCERT_CONTEXT context);
