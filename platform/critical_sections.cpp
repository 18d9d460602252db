// Critical sections: the lock itself is a mutex on the process heap; ownership and the recursion count live in
// the caller's structure, as Windows keeps them there. Only the owner writes `recursion`; `owning_thread` is
// read by other threads to decide whether they own the section, so it is accessed atomically.
#include <atomic>
#include <mutex>
#include <new>

#include "platform/critical_sections.h"
#include "platform/errors.h"
#include "platform/memory.h"
#include "platform/structured_exceptions.h"
#include "platform/threads.h"

namespace {

std::mutex& lock_of(LPCRITICAL_SECTION section) { return *static_cast<std::mutex*>(section->impl); }

DWORD owner_of(LPCRITICAL_SECTION section) {
  return std::atomic_ref<DWORD>(section->owning_thread).load(std::memory_order_relaxed);
}

void take(LPCRITICAL_SECTION section, DWORD me) {
  std::atomic_ref<DWORD>(section->owning_thread).store(me, std::memory_order_relaxed);
  section->recursion = 1;
}

}  // namespace

BOOL WINAPI InitializeCriticalSectionEx(LPCRITICAL_SECTION section, DWORD spin_count, DWORD) {
  void* storage = HeapAlloc(GetProcessHeap(), 0, sizeof(std::mutex));
  if (!storage) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  section->impl = new (storage) std::mutex;
  section->recursion = 0;
  section->owning_thread = 0;
  section->spin_count = spin_count;
  section->reserved[0] = section->reserved[1] = 0;
  return TRUE;
}

BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spin_count) {
  return InitializeCriticalSectionEx(section, spin_count, 0);
}

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section) {
  // No return value to report a failure with: as Windows did, it raises STATUS_NO_MEMORY.
  constexpr DWORD k_status_no_memory = 0xC0000017;
  if (!InitializeCriticalSectionEx(section, 0, 0)) {
    RaiseException(k_status_no_memory, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  }
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section) {
  const DWORD me = GetCurrentThreadId();
  if (owner_of(section) == me) {
    ++section->recursion;
    return;
  }
  std::mutex& m = lock_of(section);
  for (ULONG_PTR spin = 0; spin < section->spin_count; ++spin) {
    if (m.try_lock()) {
      take(section, me);
      return;
    }
  }
  m.lock();
  take(section, me);
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  const DWORD me = GetCurrentThreadId();
  if (owner_of(section) == me) {
    ++section->recursion;
    return TRUE;
  }
  if (!lock_of(section).try_lock()) return FALSE;
  take(section, me);
  return TRUE;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section) {
  // Leaving a section the thread does not own is undefined on Windows; here it is ignored rather than
  // corrupting the owner's count.
  if (owner_of(section) != GetCurrentThreadId()) return;
  if (--section->recursion > 0) return;
  std::atomic_ref<DWORD>(section->owning_thread).store(0, std::memory_order_relaxed);
  lock_of(section).unlock();
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section) {
  if (!section->impl) return;
  static_cast<std::mutex*>(section->impl)->~mutex();
  HeapFree(GetProcessHeap(), 0, section->impl);
  section->impl = nullptr;
  section->recursion = 0;
  section->owning_thread = 0;
}
