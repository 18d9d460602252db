// Cryptography of the simulated machine, on OpenSSL: the legacy provider handles of the base cryptographic
// service provider (random bytes only) and the data-protection API in machine scope.
//
// Thread safety: every function may be called from any thread; a provider handle may be shared.
#pragma once

#include "platform/types.h"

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

constexpr DWORD NTE_BAD_PROV_TYPE = 0x80090014;
constexpr DWORD NTE_KEYSET_NOT_DEF = 0x80090019;
constexpr DWORD NTE_BAD_UID = 0x80090001;
constexpr DWORD NTE_FAIL = 0x80090020;
