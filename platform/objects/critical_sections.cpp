// Critical sections: the lock is a futex word inside the caller's structure (`reserved[0]`), so that a section
// costs no allocation of its own; ownership and the recursion count live there too, as Windows keeps them.
// Only the owner writes `recursion`; `owning_thread` is read by other threads to decide whether they own the
// section, so it is accessed atomically. Unless the caller declines it (CRITICAL_SECTION_NO_DEBUG_INFO),
// initialisation allocates the section's debug information from the process heap into `impl`, as Windows
// does, and fails without memory.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cstdint>

#include "platform/objects/critical_sections.h"
#include "platform/objects/detail/kernel_region.h"
#include "platform/base/errors.h"
#include "platform/memory/memory.h"
#include "platform/processes/structured_exceptions.h"
#include "platform/processes/threads/threads.h"

namespace {

static_assert(std::endian::native == std::endian::little, "the futex word is the lock word's low half");

// The lock word: bit 0 set while held; bit 1 set while a release's wake is on its way; above them, the number
// of threads that sleep on it or are about to. A release makes the wake call only when that number is not 0
// and no wake is on its way, and wakes one of them. Every counted thread that looks at the word clears bit 1
// (taking the section, or before it sleeps again), so that a wake is held back only until one of them has
// run. A thread that finds the section free takes it (a woken one too), so that no thread sleeps on a free
// section. The word never leaves its low half, the futex word.
constexpr ULONG_PTR k_held = 1, k_woken = 2, k_waiter = 4;

// What the debug information records: the section it belongs to.
struct debug_information {
  LPCRITICAL_SECTION section;
};

std::atomic_ref<ULONG_PTR> word_of(LPCRITICAL_SECTION section) { return std::atomic_ref<ULONG_PTR>(section->reserved[0]); }

void futex(LPCRITICAL_SECTION section, int op, std::uint32_t value) {
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&section->reserved[0]), op | FUTEX_PRIVATE_FLAG, value,
            nullptr, nullptr, 0);
}

// Takes the section if it is free; `seen` is the word as last read, updated on failure. A counted thread
// (`counted`) takes its count off and clears the wake on its way.
bool take_if_free(LPCRITICAL_SECTION section, ULONG_PTR& seen, bool counted) {
  while (!(seen & k_held)) {
    const ULONG_PTR taken = counted ? ((seen | k_held) - k_waiter) & ~k_woken : seen | k_held;
    if (word_of(section).compare_exchange_weak(seen, taken, std::memory_order_acquire, std::memory_order_relaxed)) {
      return true;
    }
  }
  return false;
}

bool try_lock(LPCRITICAL_SECTION section) {
  ULONG_PTR seen = word_of(section).load(std::memory_order_relaxed);
  return take_if_free(section, seen, false);
}

void pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

void lock(LPCRITICAL_SECTION section) {
  ULONG_PTR seen = 0;
  if (word_of(section).compare_exchange_strong(seen, k_held, std::memory_order_acquire, std::memory_order_relaxed)) {
    return;
  }
  for (ULONG_PTR spin = 0; spin < section->spin_count; ++spin) {
    pause();
    seen = word_of(section).load(std::memory_order_relaxed);
    if (take_if_free(section, seen, false)) return;
  }
  // Counted among the sleepers before sleeping, so that the holder's release makes the wake call.
  seen = word_of(section).fetch_add(k_waiter, std::memory_order_relaxed) + k_waiter;
  while (!take_if_free(section, seen, true)) {
    if (seen & k_woken) {
      if (!word_of(section).compare_exchange_weak(seen, seen & ~k_woken, std::memory_order_relaxed)) continue;
      seen &= ~k_woken;
    }
    futex(section, FUTEX_WAIT, static_cast<std::uint32_t>(seen));
    seen = word_of(section).load(std::memory_order_relaxed);
  }
}

void unlock(LPCRITICAL_SECTION section) {
  ULONG_PTR seen = k_held;
  if (word_of(section).compare_exchange_strong(seen, 0, std::memory_order_release, std::memory_order_relaxed)) {
    return;
  }
  for (;;) {
    const bool wake = seen >= k_waiter && !(seen & k_woken);
    const ULONG_PTR released = (seen & ~k_held) | (wake ? k_woken : 0);
    if (word_of(section).compare_exchange_weak(seen, released, std::memory_order_release,
                                               std::memory_order_relaxed)) {
      if (wake) futex(section, FUTEX_WAKE, 1);
      return;
    }
  }
}

// GetCurrentThreadId without the call: read twice per section entered.
DWORD calling_thread() { return static_cast<DWORD>(plx::platform::detail::self_tid()); }

DWORD owner_of(LPCRITICAL_SECTION section) {
  return std::atomic_ref<DWORD>(section->owning_thread).load(std::memory_order_relaxed);
}

void take(LPCRITICAL_SECTION section, DWORD me) {
  std::atomic_ref<DWORD>(section->owning_thread).store(me, std::memory_order_relaxed);
  section->recursion = 1;
}

}  // namespace

BOOL WINAPI InitializeCriticalSectionEx(LPCRITICAL_SECTION section, DWORD spin_count, DWORD flags) {
  debug_information* debug = nullptr;
  if (!(flags & CRITICAL_SECTION_NO_DEBUG_INFO)) {
    debug = static_cast<debug_information*>(HeapAlloc(GetProcessHeap(), 0, sizeof(debug_information)));
    if (!debug) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    debug->section = section;
  }
  section->impl = debug;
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
  const DWORD me = calling_thread();
  if (owner_of(section) == me) {
    ++section->recursion;
    return;
  }
  lock(section);
  take(section, me);
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  const DWORD me = calling_thread();
  if (owner_of(section) == me) {
    ++section->recursion;
    return TRUE;
  }
  if (!try_lock(section)) return FALSE;
  take(section, me);
  return TRUE;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section) {
  // Leaving a section the thread does not own is undefined on Windows; here it is ignored rather than
  // corrupting the owner's count.
  if (owner_of(section) != calling_thread()) return;
  if (--section->recursion > 0) return;
  std::atomic_ref<DWORD>(section->owning_thread).store(0, std::memory_order_relaxed);
  unlock(section);
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section) {
  if (section->impl) HeapFree(GetProcessHeap(), 0, section->impl);
  section->impl = nullptr;
  section->recursion = 0;
  section->owning_thread = 0;
  section->reserved[0] = 0;
}
