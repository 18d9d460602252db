// The names a domain gives the computer's account (the secur32 call that <security.h> declares on Windows). A
// machine outside a domain has none: the call fails with ERROR_NO_SUCH_DOMAIN, as Windows's does.
//
// Thread safety: any thread; each call reads the profile.
#pragma once

#include "platform/base/types.h"

// Not in platform/base/errors.h, so that adding it did not rebuild every user of platform/windows.h.
constexpr DWORD ERROR_NO_SUCH_DOMAIN = 1355;

enum EXTENDED_NAME_FORMAT {
  NameUnknown = 0,
  NameFullyQualifiedDN = 1,
  NameSamCompatible = 2,
  NameDisplay = 3,
  NameUniqueId = 6,
  NameCanonical = 7,
  NameUserPrincipal = 8,
  NameCanonicalEx = 9,
  NameServicePrincipal = 10,
  NameDnsDomain = 12,
  NameGivenName = 13,
  NameSurname = 14,
};

// NameSamCompatible gives "DOMAIN\COMPUTER$", NameUniqueId the account's "{GUID}" (ERROR_NONE_MAPPED when the
// profile has none); every other format is ERROR_NONE_MAPPED. On success `*size` is the length without the
// terminating null; a buffer of fewer than length + 1 characters (or none) fails with ERROR_MORE_DATA and
// `*size` the length with it. ERROR_INVALID_PARAMETER without `size`.
BOOLEAN WINAPI GetComputerObjectNameW(EXTENDED_NAME_FORMAT format, LPWSTR name, PULONG size);
