// The network management calls of the local accounts: which local groups a user belongs to. The accounts and
// their groups are those of the machine profile (the profile's user and "accounts").
//
// Thread safety: every function may be called from any thread.
#pragma once

#include "platform/base/types.h"

using NET_API_STATUS = DWORD;

constexpr NET_API_STATUS NERR_Success = 0;
constexpr NET_API_STATUS NERR_UserNotFound = 2221;
constexpr DWORD MAX_PREFERRED_LENGTH = 0xFFFFFFFF;
constexpr DWORD LG_INCLUDE_INDIRECT = 0x0001;

struct LOCALGROUP_USERS_INFO_0 {
  LPWSTR lgrui0_name;
};

// Level 0 only (ERROR_INVALID_LEVEL); the local machine only (a null or empty server name, or the computer's
// own; ERROR_BAD_NETPATH otherwise). `user` is "name" or "DOMAIN\name" (NERR_UserNotFound for an unknown
// one). Every group here is a direct membership, so LG_INCLUDE_INDIRECT adds nothing. A `preferred_bytes`
// too small for every entry returns those that fit with ERROR_MORE_DATA. Free the buffer with
// NetApiBufferFree.
NET_API_STATUS WINAPI NetUserGetLocalGroups(LPCWSTR server, LPCWSTR user, DWORD level, DWORD flags, LPBYTE* buffer,
                                            DWORD preferred_bytes, LPDWORD entries_read, LPDWORD total_entries);
NET_API_STATUS WINAPI NetApiBufferFree(LPVOID buffer);
