// The filtering platform's management calls that clean-up needs: engine sessions with one transaction at a
// time (commit, abort), enumerations of filters and callouts by provider and layer and of sublayers by
// provider, deletion by key, and deletion of providers. The objects are the machine's, kept where the base
// filtering engine keeps persistent ones: below the BFE service's key, Parameters\Policy\Persistent\ then
// Provider, SubLayer, Callout or Filter and the object's key in braces, each with "Name" and, but for providers,
// "Provider" (the provider's key) and, for filters and callouts, "Layer" (REG_SZ texts); tests seed them.
// Deletions inside a transaction are seen at once by the session and reach the machine at the commit; the
// profile's "network.wfp_commit_fails" (true) makes every commit fail with FWP_E_TXN_ABORTED.
//
// Thread safety: one session is used by one thread at a time.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

using UINT32 = std::uint32_t;

constexpr DWORD FWP_E_CALLOUT_NOT_FOUND = 0x80320001;
constexpr DWORD FWP_E_FILTER_NOT_FOUND = 0x80320003;
constexpr DWORD FWP_E_LAYER_NOT_FOUND = 0x80320004;
constexpr DWORD FWP_E_PROVIDER_NOT_FOUND = 0x80320005;
constexpr DWORD FWP_E_SUBLAYER_NOT_FOUND = 0x80320007;
constexpr DWORD FWP_E_NO_TXN_IN_PROGRESS = 0x8032000D;
constexpr DWORD FWP_E_TXN_IN_PROGRESS = 0x8032000E;
constexpr DWORD FWP_E_TXN_ABORTED = 0x8032000F;
constexpr UINT32 RPC_C_AUTHN_WINNT = 10;
constexpr UINT32 FWP_FILTER_ENUM_OVERLAPPING = 1;
constexpr UINT32 FWP_FILTER_ENUM_FLAG_INCLUDE_BOOTTIME = 8;

struct SEC_WINNT_AUTH_IDENTITY_W;
struct FWPM_SESSION0 {
  GUID sessionKey;
  UINT32 flags;
};
struct FWPM_DISPLAY_DATA0 {
  wchar_t* name;
  wchar_t* description;
};
struct FWPM_FILTER0 {
  GUID filterKey;
  FWPM_DISPLAY_DATA0 displayData;
  GUID* providerKey;
  GUID layerKey;
};
struct FWPM_CALLOUT0 {
  GUID calloutKey;
  FWPM_DISPLAY_DATA0 displayData;
  GUID* providerKey;
  GUID applicableLayer;
};
struct FWPM_SUBLAYER0 {
  GUID subLayerKey;
  FWPM_DISPLAY_DATA0 displayData;
  GUID* providerKey;
};
struct FWPM_PROVIDER_CONTEXT_ENUM_TEMPLATE0;
struct FWPM_FILTER_CONDITION0;
struct FWPM_FILTER_ENUM_TEMPLATE0 {
  GUID* providerKey;
  GUID layerKey;
  UINT32 enumType;
  UINT32 flags;
  FWPM_PROVIDER_CONTEXT_ENUM_TEMPLATE0* providerContextTemplate;
  UINT32 numFilterConditions;
  FWPM_FILTER_CONDITION0* filterCondition;
  UINT32 actionMask;
  GUID* calloutKey;
};
struct FWPM_CALLOUT_ENUM_TEMPLATE0 {
  GUID* providerKey;
  GUID layerKey;
};
struct FWPM_SUBLAYER_ENUM_TEMPLATE0 {
  GUID* providerKey;
};

// Only the local computer (null server).
DWORD WINAPI FwpmEngineOpen0(const wchar_t* server, UINT32 authn, SEC_WINNT_AUTH_IDENTITY_W* identity,
                             const FWPM_SESSION0* session, HANDLE* engine);
// Aborts a transaction still open.
DWORD WINAPI FwpmEngineClose0(HANDLE engine);
DWORD WINAPI FwpmTransactionBegin0(HANDLE engine, UINT32 flags);
DWORD WINAPI FwpmTransactionCommit0(HANDLE engine);
DWORD WINAPI FwpmTransactionAbort0(HANDLE engine);

// FWP_E_LAYER_NOT_FOUND when no filter of the machine lies on the template's layer.
DWORD WINAPI FwpmFilterCreateEnumHandle0(HANDLE engine, const FWPM_FILTER_ENUM_TEMPLATE0* filter, HANDLE* enumerator);
// The next at most `requested` entries, an array freed with FwpmFreeMemory0 (null when none is left).
DWORD WINAPI FwpmFilterEnum0(HANDLE engine, HANDLE enumerator, UINT32 requested, FWPM_FILTER0*** entries,
                             UINT32* returned);
DWORD WINAPI FwpmFilterDeleteByKey0(HANDLE engine, const GUID* key);
DWORD WINAPI FwpmFilterDestroyEnumHandle0(HANDLE engine, HANDLE enumerator);

DWORD WINAPI FwpmCalloutCreateEnumHandle0(HANDLE engine, const FWPM_CALLOUT_ENUM_TEMPLATE0* filter, HANDLE* enumerator);
DWORD WINAPI FwpmCalloutEnum0(HANDLE engine, HANDLE enumerator, UINT32 requested, FWPM_CALLOUT0*** entries,
                              UINT32* returned);
DWORD WINAPI FwpmCalloutDeleteByKey0(HANDLE engine, const GUID* key);
DWORD WINAPI FwpmCalloutDestroyEnumHandle0(HANDLE engine, HANDLE enumerator);

DWORD WINAPI FwpmSubLayerCreateEnumHandle0(HANDLE engine, const FWPM_SUBLAYER_ENUM_TEMPLATE0* filter,
                                           HANDLE* enumerator);
DWORD WINAPI FwpmSubLayerEnum0(HANDLE engine, HANDLE enumerator, UINT32 requested, FWPM_SUBLAYER0*** entries,
                               UINT32* returned);
DWORD WINAPI FwpmSubLayerDeleteByKey0(HANDLE engine, const GUID* key);
DWORD WINAPI FwpmSubLayerDestroyEnumHandle0(HANDLE engine, HANDLE enumerator);

DWORD WINAPI FwpmProviderDeleteByKey0(HANDLE engine, const GUID* key);
// Frees an array of entries and sets the pointer to null.
void WINAPI FwpmFreeMemory0(void** p);
