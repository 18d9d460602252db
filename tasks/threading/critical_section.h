// A recursive lock over a Windows critical section, usable with the standard scoped guards
// (std::lock_guard, std::unique_lock, std::scoped_lock).
//
// Thread safety: lock and unlock from any thread; construct and destroy while no thread holds it.
#pragma once

#include "platform/objects/critical_sections.h"

namespace plx::threading {

class critical_section {
 public:
  // Without debug information the initialisation allocates nothing and cannot fail (every task has locks).
  explicit critical_section(DWORD spin_count = 0) noexcept {
    InitializeCriticalSectionEx(&section_, spin_count, CRITICAL_SECTION_NO_DEBUG_INFO);
  }
  ~critical_section() { DeleteCriticalSection(&section_); }
  critical_section(const critical_section&) = delete;
  critical_section& operator=(const critical_section&) = delete;

  void lock() noexcept { EnterCriticalSection(&section_); }
  bool try_lock() noexcept { return TryEnterCriticalSection(&section_) != FALSE; }
  void unlock() noexcept { LeaveCriticalSection(&section_); }

 private:
  CRITICAL_SECTION section_{};
};

}  // namespace plx::threading
