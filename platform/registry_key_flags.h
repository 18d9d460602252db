// NtQueryKey for the one information class the system asks for: the key's flags, whose bit 0 tells whether
// the key was created volatile (it vanishes at the next restart).
//
// Thread safety: as the registry functions; any thread.
#pragma once

#include "platform/native.h"
#include "platform/types.h"

enum KEY_INFORMATION_CLASS : int {
  KeyFlagsInformation = 5,
};

struct KEY_FLAGS_INFORMATION {
  ULONG Wow64Flags;
  ULONG KeyFlags;  // bit 0: volatile
  ULONG ControlFlags;
};

constexpr ULONG KEY_FLAG_VOLATILE = 0x1;

// STATUS_INVALID_INFO_CLASS for another class; STATUS_BUFFER_TOO_SMALL for a buffer smaller than the
// structure; STATUS_INVALID_HANDLE for a handle that is no key, STATUS_KEY_DELETED for a deleted key. A
// predefined root is never volatile.
NTSTATUS NTAPI NtQueryKey(HKEY key, KEY_INFORMATION_CLASS info_class, PVOID info, ULONG length, PULONG result_length);
