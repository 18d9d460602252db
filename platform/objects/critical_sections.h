// Critical sections: recursive locks owned by threads of one process, as Windows' CRITICAL_SECTION.
//
// The structure is opaque storage that the caller owns; every module of the process uses the same functions,
// so a critical section initialised by one module may be entered from another (the process-local storage
// relies on this). Entering a deleted or never-initialised critical section is undefined, as on Windows.
//
// Thread safety: Enter/TryEnter/Leave from any thread; Initialize and Delete while no thread uses it.
#pragma once

#include "platform/base/types.h"

struct CRITICAL_SECTION {
  void* impl;          // debug information from InitializeCriticalSection* (the lock word is reserved[0])
  LONG recursion;      // held count of the owning thread
  DWORD owning_thread;
  ULONG_PTR spin_count;
  ULONG_PTR reserved[2];
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
using PCRITICAL_SECTION = CRITICAL_SECTION*;

constexpr DWORD CRITICAL_SECTION_NO_DEBUG_INFO = 0x01000000;

// Raises STATUS_NO_MEMORY (0xC0000017, non-continuable) when the lock cannot be allocated.
void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section);
// FALSE with ERROR_NOT_ENOUGH_MEMORY when the lock cannot be allocated.
BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spin_count);
BOOL WINAPI InitializeCriticalSectionEx(LPCRITICAL_SECTION section, DWORD spin_count, DWORD flags);
void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION section);
void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section);
void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section);
