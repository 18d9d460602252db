// The domain controller of the machine's domain (the netapi32 call that <lm.h> declares on Windows), from the
// profile's "domain" (docs/formats/machine-profile.md). A machine outside a domain has no controller.
//
// Thread safety: any thread; each call reads the profile.
#pragma once

#include "platform/network/net_accounts.h"

constexpr NET_API_STATUS NERR_DCNotFound = 2453;

// The controller's name ("\\DC01") of `domain` (null or empty: the primary domain, else its name without regard
// to case) into a buffer to free with NetApiBufferFree. Only the local computer can be asked (a null or empty
// server name, or the computer's own; ERROR_BAD_NETPATH otherwise). NERR_DCNotFound outside a domain or for
// another domain; ERROR_INVALID_PARAMETER without `buffer`.
NET_API_STATUS WINAPI NetGetDCName(LPCWSTR server, LPCWSTR domain, LPBYTE* buffer);
