// Process memory: the process heap (HeapAlloc and friends) and virtual memory (VirtualAlloc/VirtualFree).
//
// The process heap is one allocator shared by every module of the process, so a block allocated by one module
// may be freed by another, as on Windows. Only the process heap exists (GetProcessHeap); other heap handles
// fail with ERROR_INVALID_HANDLE. Virtual memory is reserved and committed in pages of the machine's page size.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include "platform/types.h"

constexpr DWORD HEAP_NO_SERIALIZE = 0x00000001;
constexpr DWORD HEAP_GENERATE_EXCEPTIONS = 0x00000004;
constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;
constexpr DWORD HEAP_REALLOC_IN_PLACE_ONLY = 0x00000010;

HANDLE WINAPI GetProcessHeap();
// NULL with ERROR_NOT_ENOUGH_MEMORY when the request cannot be met (as Windows, the last error is set).
LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
LPVOID WINAPI HeapReAlloc(HANDLE heap, DWORD flags, LPVOID memory, SIZE_T bytes);
// Freeing NULL succeeds.
BOOL WINAPI HeapFree(HANDLE heap, DWORD flags, LPVOID memory);
// (SIZE_T)-1 for a block that is not from the heap.
SIZE_T WINAPI HeapSize(HANDLE heap, DWORD flags, LPCVOID memory);

constexpr DWORD MEM_COMMIT = 0x00001000;
constexpr DWORD MEM_RESERVE = 0x00002000;
constexpr DWORD MEM_DECOMMIT = 0x00004000;
constexpr DWORD MEM_RELEASE = 0x00008000;
constexpr DWORD PAGE_NOACCESS = 0x01;
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD PAGE_EXECUTE_READWRITE = 0x40;

LPVOID WINAPI VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocation_type, DWORD protect);
// MEM_RELEASE needs size 0 and the base that VirtualAlloc returned.
BOOL WINAPI VirtualFree(LPVOID address, SIZE_T size, DWORD free_type);
