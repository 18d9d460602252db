// The process's loader lock, as ntdll keeps it: a critical section that the PEB points to, held while a
// library is loaded or freed (LoadLibrary*, FreeLibrary) and taken by LdrLockLoaderLock for anyone who must
// keep the module list still. ntdll exports these entry points by name; callers look them up.
//
// Only the fields of the PEB that this machine fills are named; on a 64-bit build the loader lock sits at
// offset 0x110 as on Windows.
//
// Thread safety: the lock is recursive and owned by a thread; every function may be called from any thread.
#pragma once

#include <cstddef>

#include "platform/objects/critical_sections.h"
#include "platform/base/types.h"

using RTL_CRITICAL_SECTION = CRITICAL_SECTION;
using PRTL_CRITICAL_SECTION = CRITICAL_SECTION*;

struct PEB {
  BYTE Reserved1[2];
  BYTE BeingDebugged;
  BYTE Reserved2[1];
  PVOID Reserved3[2];
  PVOID Ldr;
  PVOID ProcessParameters;
  PVOID Reserved4[29];
  PRTL_CRITICAL_SECTION LoaderLock;
};
using PPEB = PEB*;
static_assert(sizeof(void*) != 8 || offsetof(PEB, LoaderLock) == 0x110);

constexpr ULONG LDR_LOCK_LOADER_LOCK_FLAG_RAISE_ON_ERRORS = 0x00000001;
constexpr ULONG LDR_LOCK_LOADER_LOCK_FLAG_TRY_ONLY = 0x00000002;
constexpr ULONG LDR_LOCK_LOADER_LOCK_DISPOSITION_LOCK_ACQUIRED = 1;
constexpr ULONG LDR_LOCK_LOADER_LOCK_DISPOSITION_LOCK_NOT_ACQUIRED = 2;

// Takes the loader lock for the calling thread and returns the cookie that LdrUnlockLoaderLock wants. With
// LDR_LOCK_LOADER_LOCK_FLAG_TRY_ONLY it does not wait and `disposition` (required then) says whether it got
// the lock. STATUS_INVALID_PARAMETER_1 for unknown flags, _2 for a missing disposition, _3 for a missing
// cookie; with LDR_LOCK_LOADER_LOCK_FLAG_RAISE_ON_ERRORS these are raised instead of returned.
NTSTATUS NTAPI LdrLockLoaderLock(ULONG flags, PULONG disposition, ULONG_PTR* cookie);
// Releases one hold taken with `cookie`. STATUS_INVALID_PARAMETER_1 for unknown flags, _2 for a cookie that
// the calling thread did not get (or that no longer holds the lock); raised instead with the raise flag.
NTSTATUS NTAPI LdrUnlockLoaderLock(ULONG flags, ULONG_PTR cookie);
// TRUE when the calling thread owns the critical section.
ULONG NTAPI RtlIsCriticalSectionLockedByThread(PRTL_CRITICAL_SECTION section);
// The process environment block of the calling process (only LoaderLock is filled).
PPEB NTAPI RtlGetCurrentPeb();

namespace plx::platform::detail {

// Holds the loader lock for a scope (library loads and frees).
class loader_lock_hold {
 public:
  loader_lock_hold();
  ~loader_lock_hold();
  loader_lock_hold(const loader_lock_hold&) = delete;
  loader_lock_hold& operator=(const loader_lock_hold&) = delete;
};

}  // namespace plx::platform::detail
