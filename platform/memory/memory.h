// Process memory: the process heap (HeapAlloc and friends) and virtual memory (VirtualAlloc/VirtualFree).
//
// The process heap is one allocator shared by every module of the process, so a block allocated by one module
// may be freed by another, as on Windows. Only the process heap exists (GetProcessHeap); other heap handles
// fail with ERROR_INVALID_HANDLE. Virtual memory is reserved and committed in pages of the machine's page size.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include "platform/memory/page_protection.h"
#include "platform/base/types.h"

constexpr DWORD HEAP_NO_SERIALIZE = 0x00000001;
constexpr DWORD HEAP_GENERATE_EXCEPTIONS = 0x00000004;
constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;
constexpr DWORD HEAP_REALLOC_IN_PLACE_ONLY = 0x00000010;

HANDLE WINAPI GetProcessHeap();
// NULL with ERROR_NOT_ENOUGH_MEMORY when the request cannot be met (as Windows, the last error is set).
LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
LPVOID WINAPI HeapReAlloc(HANDLE heap, DWORD flags, LPVOID memory, SIZE_T bytes);
// HEAP_REALLOC_IN_PLACE_ONLY fails (NULL, ERROR_NOT_ENOUGH_MEMORY) unless the block can keep its address.
// HEAP_GENERATE_EXCEPTIONS is accepted; failures are still reported by NULL and the last error only.
// Freeing NULL succeeds.
BOOL WINAPI HeapFree(HANDLE heap, DWORD flags, LPVOID memory);
// (SIZE_T)-1 for a block that is not from the heap.
SIZE_T WINAPI HeapSize(HANDLE heap, DWORD flags, LPCVOID memory);

enum HEAP_INFORMATION_CLASS { HeapCompatibilityInformation = 0, HeapEnableTerminationOnCorruption = 1 };
// Termination on corruption: any heap (NULL for all), no information. The compatibility value is a ULONG
// of 0 (standard) or 2 (low-fragmentation) for the process heap. Both only record the request: the heap
// never changes its behaviour. ERROR_INVALID_HANDLE for another heap, ERROR_INVALID_PARAMETER otherwise.
BOOL WINAPI HeapSetInformation(HANDLE heap, HEAP_INFORMATION_CLASS information_class, PVOID information,
                               SIZE_T length);

constexpr DWORD MEM_COMMIT = 0x00001000;
constexpr DWORD MEM_RESERVE = 0x00002000;
constexpr DWORD MEM_DECOMMIT = 0x00004000;
constexpr DWORD MEM_RELEASE = 0x00008000;

// MEM_COMMIT with an address commits pages inside a reservation (ERROR_INVALID_ADDRESS outside one); without
// one it reserves and commits. Newly committed pages read as zero. A reservation's address is rounded down to
// the page size. ERROR_INVALID_PARAMETER for size 0, unknown types or protections.
LPVOID WINAPI VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocation_type, DWORD protect);
// MEM_RELEASE needs size 0 and the base that VirtualAlloc returned (ERROR_INVALID_PARAMETER for a size,
// ERROR_INVALID_ADDRESS for another address). MEM_DECOMMIT with size 0 decommits the whole reservation from
// its base; the range must lie inside one reservation.
BOOL WINAPI VirtualFree(LPVOID address, SIZE_T size, DWORD free_type);

namespace plx::platform {

// While one is alive, every process-heap allocation of the calling thread fails as if memory were exhausted
// (for tests of the paths that handle a failed allocation). Scopes nest.
class heap_exhaustion_scope {
 public:
  heap_exhaustion_scope();
  ~heap_exhaustion_scope();
  heap_exhaustion_scope(const heap_exhaustion_scope&) = delete;
  heap_exhaustion_scope& operator=(const heap_exhaustion_scope&) = delete;
};

}  // namespace plx::platform
