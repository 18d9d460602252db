// The loader-lock entry points of ntdll that the crash guard needs to take and test the Windows loader lock
// while it writes a dump, looked up by name once when the module loads, and the cookie of a taken lock.
//
// Thread safety: the table is filled by the module's static initialiser (and by explicit calls to
// LoadLoaderLockFunctions, which must not race with its readers); the flag may be read from any thread. A
// LoaderLockCookie belongs to the thread that took the lock.
#pragma once

#include "platform/modules/loader_lock.h"
#include "platform/modules/modules.h"

namespace plx::systools {

struct LoaderLockFunctions {
  NTSTATUS(NTAPI* LdrLockLoaderLock)(ULONG flags, PULONG disposition, ULONG_PTR* cookie) = nullptr;
  NTSTATUS(NTAPI* LdrUnlockLoaderLock)(ULONG flags, ULONG_PTR cookie) = nullptr;
  ULONG(NTAPI* RtlIsCriticalSectionLockedByThread)(PRTL_CRITICAL_SECTION section) = nullptr;
  PPEB(NTAPI* RtlGetCurrentPeb)() = nullptr;
  BOOLEAN(NTAPI* RtlDllShutdownInProgress)() = nullptr;
};

// The process's table.
const LoaderLockFunctions& GetLoaderLockFunctions();
// Whether the module's static initialiser loaded the table.
bool AreLoaderLockFunctionsLoaded();

// Fills the table from "ntdll.dll" (or from `module`, the same lookups in another module); true when the
// first four entry points are there. A lookup that fails throws "GetProcAddress ({})" with the entry point's
// name and the last error, and leaves the table as it was.
bool LoadLoaderLockFunctions();
bool LoadLoaderLockFunctions(HMODULE module);
// What the static initialiser runs: the same load, with any failure giving false instead of an exception,
// since nothing may throw while the module loads.
bool LoadLoaderLockFunctionsAtModuleLoad(HMODULE module) noexcept;

// The cookie of a taken loader lock (0 when it was not taken). Release unlocks once; the destructor releases
// what is still held and swallows a failure, which it cannot report.
class LoaderLockCookie {
 public:
  LoaderLockCookie() = default;
  ~LoaderLockCookie();
  LoaderLockCookie(LoaderLockCookie&& other) noexcept;
  LoaderLockCookie& operator=(LoaderLockCookie&& other) noexcept;
  LoaderLockCookie(const LoaderLockCookie&) = delete;
  LoaderLockCookie& operator=(const LoaderLockCookie&) = delete;

  // Where LdrLockLoaderLock writes the cookie (any cookie still held is released first).
  ULONG_PTR* Receive();
  ULONG_PTR Get() const { return cookie_; }
  // LdrUnlockLoaderLock with flags 0 when the cookie is not 0; a failing status throws "LdrUnlockLoaderLock"
  // with the status as the code. The cookie is 0 afterwards either way.
  void Release();

 private:
  ULONG_PTR cookie_ = 0;
};

}  // namespace plx::systools
