// The loader lock, its cookies and the PEB that points to it.
#include "platform/modules/loader_lock.h"

#include <atomic>

#include "platform/base/native.h"
#include "platform/processes/structured_exceptions.h"
#include "platform/processes/threads/threads.h"

namespace {

// Never destroyed: libraries may still be freed while the program's statics go.
CRITICAL_SECTION& loader_lock() {
  static CRITICAL_SECTION* lock = [] {
    auto* section = new CRITICAL_SECTION;
    InitializeCriticalSection(section);
    return section;
  }();
  return *lock;
}

PEB& peb() {
  static PEB* block = [] {
    auto* p = new PEB{};
    p->LoaderLock = &loader_lock();
    return p;
  }();
  return *block;
}

// A cookie names the thread that took the lock (low 12 bits of its id) and the hold's sequence number (never
// 0, so that no cookie is 0), so that a cookie from another thread is refused.
std::atomic<ULONG> g_sequence{0};

ULONG_PTR make_cookie() {
  const ULONG sequence = 1 + g_sequence.fetch_add(1) % 0xFFFF;
  return ((static_cast<ULONG_PTR>(GetCurrentThreadId()) & 0xFFF) << 16) | sequence;
}

bool cookie_of_this_thread(ULONG_PTR cookie) {
  return ((cookie >> 16) & 0xFFF) == (static_cast<ULONG_PTR>(GetCurrentThreadId()) & 0xFFF);
}

NTSTATUS fail(ULONG flags, NTSTATUS status) {
  if (flags & LDR_LOCK_LOADER_LOCK_FLAG_RAISE_ON_ERRORS) RaiseException(static_cast<DWORD>(status), 0, 0, nullptr);
  return status;
}

}  // namespace

NTSTATUS NTAPI LdrLockLoaderLock(ULONG flags, PULONG disposition, ULONG_PTR* cookie) {
  constexpr ULONG known = LDR_LOCK_LOADER_LOCK_FLAG_RAISE_ON_ERRORS | LDR_LOCK_LOADER_LOCK_FLAG_TRY_ONLY;
  if (disposition) *disposition = 0;
  if (cookie) *cookie = 0;
  if (flags & ~known) return fail(flags, STATUS_INVALID_PARAMETER_1);
  const bool try_only = flags & LDR_LOCK_LOADER_LOCK_FLAG_TRY_ONLY;
  if (try_only && !disposition) return fail(flags, STATUS_INVALID_PARAMETER_2);
  if (!cookie) return fail(flags, STATUS_INVALID_PARAMETER_3);
  if (try_only) {
    if (!TryEnterCriticalSection(&loader_lock())) {
      *disposition = LDR_LOCK_LOADER_LOCK_DISPOSITION_LOCK_NOT_ACQUIRED;
      return STATUS_SUCCESS;
    }
  } else {
    EnterCriticalSection(&loader_lock());
  }
  if (disposition) *disposition = LDR_LOCK_LOADER_LOCK_DISPOSITION_LOCK_ACQUIRED;
  *cookie = make_cookie();
  return STATUS_SUCCESS;
}

NTSTATUS NTAPI LdrUnlockLoaderLock(ULONG flags, ULONG_PTR cookie) {
  if (flags & ~LDR_LOCK_LOADER_LOCK_FLAG_RAISE_ON_ERRORS) return fail(flags, STATUS_INVALID_PARAMETER_1);
  if (!cookie_of_this_thread(cookie) || !RtlIsCriticalSectionLockedByThread(&loader_lock())) {
    return fail(flags, STATUS_INVALID_PARAMETER_2);
  }
  LeaveCriticalSection(&loader_lock());
  return STATUS_SUCCESS;
}

ULONG NTAPI RtlIsCriticalSectionLockedByThread(PRTL_CRITICAL_SECTION section) {
  if (!section) return FALSE;
  return std::atomic_ref<DWORD>(section->owning_thread).load(std::memory_order_relaxed) == GetCurrentThreadId();
}

PPEB NTAPI RtlGetCurrentPeb() { return &peb(); }

namespace plx::platform::detail {

loader_lock_hold::loader_lock_hold() { EnterCriticalSection(&loader_lock()); }
loader_lock_hold::~loader_lock_hold() { LeaveCriticalSection(&loader_lock()); }

}  // namespace plx::platform::detail
